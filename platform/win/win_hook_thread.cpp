#include "platform/win/win_hook_thread.h"

#include "engine/input_hooks.h"

#include <windows.h>

#include <future>
#include <string>

namespace mirvane {
namespace {

// The hook whose thread this is: a low-level hook procedure gets no pointer of its own.
thread_local const WinHookThread::Handler* current_handler = nullptr;

LRESULT CALLBACK low_level_proc(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && current_handler != nullptr) {
        try {
            (*current_handler)(message, reinterpret_cast<const void*>(data));
        } catch (...) {
            // Nothing may unwind into the system's caller; the event still passes on.
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

} // namespace

WinHookThread::WinHookThread(int hook_type, Handler handler, Prepare prepare)
    : hook_type_(hook_type), handler_(std::move(handler)), prepare_(std::move(prepare)) {}

void WinHookThread::start() {
    if (thread_.joinable())
        return;
    std::promise<unsigned long> result;
    std::future<unsigned long> started = result.get_future();
    thread_ = std::thread([this, &result] { run([&result](unsigned long error) { result.set_value(error); }); });
    unsigned long error = started.get();
    if (error != 0) {
        thread_.join();
        const char* which = hook_type_ == WH_MOUSE_LL ? "de la souris" : "du clavier";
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
    HHOOK hook = SetWindowsHookExW(hook_type_, low_level_proc, GetModuleHandleW(nullptr), 0);
    if (hook == nullptr) {
        started(GetLastError() != 0 ? GetLastError() : ERROR_INVALID_FUNCTION);
        return;
    }
    started(0);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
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
