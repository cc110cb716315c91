// Low-level hooks (WH_MOUSE_LL, WH_KEYBOARD_LL or both) on one thread of their own that runs a
// message loop: Windows calls a low-level hook on the thread that installed it, from that thread's
// loop, one event at a time and in the order the input happened. Both hooks on one thread keep the
// pointer's and the keyboard's events in one ordered stream.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace mirvane {

class WinHookThread {
public:
    // On the hooks' thread, for each event: the hook it came through (WH_MOUSE_LL or
    // WH_KEYBOARD_LL), the message (WM_MOUSEMOVE, WM_KEYDOWN...) and the hook structure
    // (MSLLHOOKSTRUCT or KBDLLHOOKSTRUCT), valid during the call only. Events pass on to the other
    // hooks and applications after it returns; it must return quickly, since Windows drops a hook
    // that keeps the input waiting.
    using Handler = std::function<void(int hook_type, std::uintptr_t message, const void* data)>;
    // Before the hook is installed, on the hook's thread.
    using Prepare = std::function<void()>;

    // Which hooks to install: the pointer's (WH_MOUSE_LL), the keyboard's (WH_KEYBOARD_LL), or both.
    WinHookThread(bool pointer, bool keyboard, Handler handler, Prepare prepare = {});
    ~WinHookThread() { stop(); }
    WinHookThread(const WinHookThread&) = delete;
    WinHookThread& operator=(const WinHookThread&) = delete;

    // Starts the thread and installs the hooks; returns once events are observed. Throws HookError
    // when a hook cannot be installed. Does nothing while started.
    void start();
    // Posts the thread a quit message and waits for it to remove the hooks and end. No handler call
    // starts after it returns. Idempotent.
    void stop();

private:
    void run(std::function<void(unsigned long error)> started);

    bool pointer_;
    bool keyboard_;
    Handler handler_;
    Prepare prepare_;
    std::thread thread_;
    unsigned long thread_id_ = 0;
};

} // namespace mirvane
