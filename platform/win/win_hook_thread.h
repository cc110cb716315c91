// A low-level hook (WH_MOUSE_LL or WH_KEYBOARD_LL) on a thread of its own that runs a message
// loop: Windows calls a low-level hook on the thread that installed it, from that thread's loop.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace mirvane {

class WinHookThread {
public:
    // On the hook's thread, for each event: the message (WM_MOUSEMOVE, WM_KEYDOWN...) and the hook
    // structure (MSLLHOOKSTRUCT or KBDLLHOOKSTRUCT), valid during the call only. Events pass on to
    // the other hooks and applications after it returns; it must return quickly, since Windows
    // drops a hook that keeps the input waiting.
    using Handler = std::function<void(std::uintptr_t message, const void* data)>;
    // Before the hook is installed, on the hook's thread.
    using Prepare = std::function<void()>;

    // `hook_type` is WH_MOUSE_LL or WH_KEYBOARD_LL.
    WinHookThread(int hook_type, Handler handler, Prepare prepare = {});
    ~WinHookThread() { stop(); }
    WinHookThread(const WinHookThread&) = delete;
    WinHookThread& operator=(const WinHookThread&) = delete;

    // Starts the thread and installs the hook; returns once events are observed. Throws HookError
    // when the hook cannot be installed. Does nothing while started.
    void start();
    // Posts the thread a quit message and waits for it to remove the hook and end. No handler call
    // starts after it returns. Idempotent.
    void stop();

private:
    void run(std::function<void(unsigned long error)> started);

    int hook_type_;
    Handler handler_;
    Prepare prepare_;
    std::thread thread_;
    unsigned long thread_id_ = 0;
};

} // namespace mirvane
