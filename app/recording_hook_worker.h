// Starts and stops a recording's hook, and starts its recorder, on a thread of its own owned by
// the controller, so that the UI thread never waits on a back end: on GNOME a start is several
// D-Bus round trips and waits for PipeWire, and a compositor that does not answer would hold the
// window for as long as they last.
#pragma once

#include "engine/input_hooks.h"
#include "engine/recorder.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace mirvane {

class RecordingHookWorker {
public:
    // Creates the hook of a recording; called on the worker's thread.
    using Make = std::function<std::unique_ptr<InputHook>()>;
    // How a start went: `error` is empty when the hook runs, and `unobserved` is then what it
    // cannot observe (InputHook::unobserved_input).
    struct Started {
        std::uint64_t recording;
        std::string error;
        std::string unobserved;
    };

    // Starts the thread. `started` and `stopped` run on it, once for each start and stop asked for.
    // `recorder` outlives the worker.
    RecordingHookWorker(Recorder& recorder, std::function<void(const Started&)> started, std::function<void()> stopped);
    // Drops what has not begun, waits for what has, stops the hook it holds and joins the thread.
    ~RecordingHookWorker();
    RecordingHookWorker(const RecordingHookWorker&) = delete;
    RecordingHookWorker& operator=(const RecordingHookWorker&) = delete;

    // UI thread. Starts the recorder, then creates recording `recording`'s hook with `make` and
    // starts it, then `started`: every event the hook delivers is recorded. When the hook cannot
    // start, the recorder gives back the previous list.
    void start(std::uint64_t recording, Make make);
    // UI thread. The start asked for last is called off, without a report: one that has not begun
    // never begins, the recorder gives back the previous list before this returns, and a hook that
    // has started is stopped and dropped.
    void cancel_start();
    // UI thread. The hook delivers what it still holds and is dropped, then `stopped`.
    void stop();

private:
    enum class Kind { Start, Cancel, Stop };
    struct Job {
        Kind kind;
        std::uint64_t recording = 0;
        Make make;
    };
    void push(Job job);
    void run();
    void run(Job& job);
    void drop_hook();
    // On the worker's thread: the recorder's start for `recording`, unless it was called off.
    bool start_recorder(std::uint64_t recording);

    Recorder& recorder_;
    std::function<void(const Started&)> started_;
    std::function<void()> stopped_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;            // under mutex_
    bool quit_ = false;               // under mutex_
    std::uint64_t live_ = 0;          // under mutex_: the recording whose start is not called off
    std::unique_ptr<InputHook> hook_; // the worker's thread alone
    std::thread thread_;              // last: starts once the members above are ready
};

} // namespace mirvane
