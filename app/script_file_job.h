// One script load or save on a worker thread of its own, owned by the controller, so that a long
// file neither freezes the window nor holds up the hotkeys.
#pragma once

#include "scripts/script_file.h"

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace mirvane {

class ScriptFileJob {
public:
    // What the worker runs: a load or a save given the progress to report and the cancel flag.
    using Work = std::function<void(const FileProgress& progress)>;

    // UI thread. Starts the worker, which runs `work`; each whole percent done goes to
    // `on_percent` (worker thread), and its last act is `done` with the failure, or null
    // (worker thread). Throws std::system_error when no thread can be started.
    ScriptFileJob(Work work, std::function<void(int percent)> on_percent,
                  std::function<void(std::exception_ptr failure)> done);
    // UI thread: cancels a load and waits for the worker to end (a save runs to its end, so that
    // it leaves either the old file or the new one).
    ~ScriptFileJob();
    ScriptFileJob(const ScriptFileJob&) = delete;
    ScriptFileJob& operator=(const ScriptFileJob&) = delete;

    // Any thread: a load stops at its next record and fails with LoadCancelled. Saves ignore it.
    void cancel() { cancel_ = true; }

private:
    std::atomic<bool> cancel_{false};
    std::thread worker_; // last: starts once the flag above is ready
};

} // namespace mirvane
