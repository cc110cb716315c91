#include "app/playback_run.h"

#include <exception>

namespace mirvane {

PlaybackRun::PlaybackRun(InputBackend& backend, std::shared_ptr<const ActionList> actions,
                         std::optional<std::uint64_t> pass_limit, StopFlag& stop, Reports reports)
    : actions_(std::move(actions)), stop_(stop), reports_(std::move(reports)),
      worker_([this, &backend, pass_limit] { work(backend, pass_limit); }) {}

PlaybackRun::~PlaybackRun() {
    // A run that has reported its end leaves the stop flag as it is.
    if (!ended_)
        stop();
    if (worker_.joinable())
        worker_.join();
}

void PlaybackRun::stop() {
    stop_.set();
}

void PlaybackRun::abandon() {
    std::lock_guard lock(player_lock_);
    abandoned_ = true;
    if (player_)
        player_->abandon();
}

void PlaybackRun::work(InputBackend& backend, std::optional<std::uint64_t> pass_limit) {
    PlaybackOutcome outcome;
    {
        std::unique_ptr<InputSynthesizer> synthesizer;
        try {
            synthesizer = backend.create_synthesizer();
        } catch (const std::exception& e) {
            ended_ = true;
            reports_.failed(e.what());
            return;
        }
        SystemClock clock;
        Player player(*synthesizer, clock, stop_);
        {
            std::lock_guard lock(player_lock_);
            if (abandoned_)
                player.abandon();
            player_ = &player;
        }
        std::string error;
        try {
            outcome = player.play(*actions_, pass_limit, reports_.show_status);
        } catch (const std::exception& e) {
            error = e.what(); // keys and buttons are released already
        }
        {
            std::lock_guard lock(player_lock_);
            player_ = nullptr;
        }
        if (!error.empty()) {
            synthesizer.reset();
            ended_ = true;
            reports_.failed(error);
            return;
        }
    }
    ended_ = true;
    reports_.finished(outcome);
}

} // namespace mirvane
