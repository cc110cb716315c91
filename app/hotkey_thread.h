// The thread that owns the global hotkey hook for as long as the controller lives.
#pragma once

#include "engine/input_backend.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace mirvane {

class HotkeyThread {
public:
    // UI thread. Starts the thread, which creates a keyboard hook from `backend` with `callbacks`
    // and starts it; the callbacks then run on the hook's own thread. When the hook cannot start,
    // the thread calls `unavailable` with the reason (in French) and has no hook. `backend`
    // outlives this object. Throws std::system_error when no thread can be started.
    HotkeyThread(InputBackend& backend, KeyboardCallbacks callbacks,
                 std::function<void(const std::string& reason)> unavailable);
    // UI thread: the thread stops its hook and ends, and this waits for it. No callback runs after
    // it returns. It holds no lock while it waits, so a callback in progress can finish.
    ~HotkeyThread();
    HotkeyThread(const HotkeyThread&) = delete;
    HotkeyThread& operator=(const HotkeyThread&) = delete;

private:
    void run(InputBackend& backend, KeyboardCallbacks callbacks,
             const std::function<void(const std::string&)>& unavailable);

    std::mutex mutex_;
    std::condition_variable quit_requested_;
    bool quit_ = false;  // guarded by mutex_
    std::thread thread_; // last: starts once the members above are ready
};

} // namespace mirvane
