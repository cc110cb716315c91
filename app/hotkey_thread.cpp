#include "app/hotkey_thread.h"

#include <exception>

namespace mirvane {

HotkeyThread::HotkeyThread(InputBackend& backend, KeyboardCallbacks callbacks,
                           std::function<void(const std::string& reason)> unavailable)
    : thread_([this, &backend, callbacks = std::move(callbacks), unavailable = std::move(unavailable)]() mutable {
          run(backend, std::move(callbacks), unavailable);
      }) {}

HotkeyThread::~HotkeyThread() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    quit_requested_.notify_all();
    thread_.join();
}

// On the hotkey thread: the hook is created, started, stopped and destroyed here, as the back
// ends ask of a hook's owner.
void HotkeyThread::run(InputBackend& backend, KeyboardCallbacks callbacks,
                       const std::function<void(const std::string&)>& unavailable) {
    std::unique_ptr<InputHook> hook;
    try {
        hook = backend.create_keyboard_hook(std::move(callbacks));
        hook->start();
    } catch (const std::exception& e) {
        hook.reset();
        unavailable(e.what());
    }
    {
        std::unique_lock lock(mutex_);
        quit_requested_.wait(lock, [&] { return quit_; });
    }
    // Outside the lock: stopping may wait for a callback in progress.
    if (hook)
        hook->stop();
}

} // namespace mirvane
