// One playback run on a worker thread of its own, owned by the controller.
#pragma once

#include "engine/action_list.h"
#include "engine/clock.h"
#include "engine/input_backend.h"
#include "engine/player.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace mirvane {

class PlaybackRun {
public:
    // What the worker reports, each called on the worker thread.
    struct Reports {
        // Shows a pass's status; returns once it is shown, or once nobody listens any more.
        std::function<void(const std::string& status)> show_status;
        // The worker's last act when the run could not start (no synthesizer): the reason, in French.
        std::function<void(const std::string& reason)> failed;
        // The worker's last act after a run: its outcome. Keys and buttons are released by then
        // and the synthesizer is gone.
        std::function<void(const PlaybackOutcome& outcome)> finished;
    };

    // UI thread. Starts the worker, which creates a synthesizer from `backend` and plays
    // `actions` `pass_limit` times (nullopt: until stopped), ending early once `stop` is set.
    // `backend`, `actions` and `stop` outlive the run, and nothing changes `actions` meanwhile.
    // Throws std::system_error when no thread can be started.
    PlaybackRun(InputBackend& backend, std::shared_ptr<const ActionList> actions,
                std::optional<std::uint64_t> pass_limit, StopFlag& stop, Reports reports);
    // UI thread: asks the worker to stop and waits for it to end. Whatever `show_status` waits
    // for must no longer block by then (the controller closes its poster first); a run that has
    // already reported its end is joined at once.
    ~PlaybackRun();
    PlaybackRun(const PlaybackRun&) = delete;
    PlaybackRun& operator=(const PlaybackRun&) = delete;

    // Any thread: ends the current wait at once; the record behind it is not performed.
    void stop();
    // Any thread: synthesize nothing more, ever, and let go of what the run holds, for quitting
    // at once. The worker itself goes on to its end.
    void abandon();

private:
    void work(InputBackend& backend, std::optional<std::uint64_t> pass_limit);

    std::shared_ptr<const ActionList> actions_;
    StopFlag& stop_;
    Reports reports_;
    std::mutex player_lock_;
    Player* player_ = nullptr;       // guarded by player_lock_: the worker's player while it plays
    bool abandoned_ = false;         // guarded by player_lock_
    std::atomic<bool> ended_{false}; // set by the worker just before its last report
    std::thread worker_;             // last: starts once the members above are ready
};

} // namespace mirvane
