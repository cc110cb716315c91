#include "platform/win/win_hook_thread.h"

#include "engine/input_hooks.h"

#include <windows.h>

#include <future>
#include <string>

namespace mirvane {
namespace {

// The handler of the hooks whose thread this is: a low-level hook procedure gets no pointer of its own.
thread_local const WinHookThread::Handler* current_handler = nullptr;

LRESULT pass_to_handler(int hook_type, int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && current_handler != nullptr) {
        try {
            (*current_handler)(hook_type, message, reinterpret_cast<const void*>(data));
        } catch (...) {
            // Nothing may unwind into the system's caller; the event still passes on.
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK mouse_proc(int code, WPARAM message, LPARAM data) {
    return pass_to_handler(WH_MOUSE_LL, code, message, data);
}

LRESULT CALLBACK keyboard_proc(int code, WPARAM message, LPARAM data) {
    return pass_to_handler(WH_KEYBOARD_LL, code, message, data);
}

} // namespace

WinHookThread::WinHookThread(bool pointer, bool keyboard, Handler handler, Prepare prepare)
    : pointer_(pointer), keyboard_(keyboard), handler_(std::move(handler)), prepare_(std::move(prepare)) {}

void WinHookThread::start() {
    if (thread_.joinable())
        return;
    std::promise<unsigned long> result;
    std::future<unsigned long> started = result.get_future();
    thread_ = std::thread([this, &result] { run([&result](unsigned long error) { result.set_value(error); }); });
    unsigned long error = started.get();
    if (error != 0) {
        thread_.join();
        const char* which = pointer_ && keyboard_ ? "de la souris et du clavier"
                            : pointer_            ? "de la souris"
                                                  : "du clavier";
        throw HookError(std::string("impossible d'observer les événements ") + which + " (erreur " +
                        std::to_string(error) + ")");
    }
}

void WinHookThread::run(std::function<void(unsigned long error)> started) {
    // The thread's message queue exists from its first look at it, so that stop() can post to it.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    thread_id_ = GetCurrentThreadId();
    if (prepare_)
        prepare_();
    current_handler = &handler_;
    HHOOK hooks[2] = {nullptr, nullptr};
    auto install = [](int type, HOOKPROC proc, HHOOK& hook) {
        hook = SetWindowsHookExW(type, proc, GetModuleHandleW(nullptr), 0);
        return hook != nullptr;
    };
    if ((pointer_ && !install(WH_MOUSE_LL, mouse_proc, hooks[0])) ||
        (keyboard_ && !install(WH_KEYBOARD_LL, keyboard_proc, hooks[1]))) {
        const unsigned long error = GetLastError() != 0 ? GetLastError() : ERROR_INVALID_FUNCTION;
        for (HHOOK hook : hooks)
            if (hook != nullptr)
                UnhookWindowsHookEx(hook);
        current_handler = nullptr;
        started(error);
        return;
    }
    started(0);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    for (HHOOK hook : hooks)
        if (hook != nullptr)
            UnhookWindowsHookEx(hook);
    current_handler = nullptr;
}

void WinHookThread::stop() {
    if (!thread_.joinable())
        return;
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
}

} // namespace mirvane
