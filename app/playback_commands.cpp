// The playback commands of the controller: the Play button, F12 and F10, and the worker's run.
#include "app/mirvane.h"

#include "app/texts.h"
#include "engine/repeat_count.h"

#include <system_error>

namespace mirvane {

void Mirvane::start_playback() {
    if (is_recording) {
        dialogs_.warning(WARNING_TITLE, "Arrêtez l'enregistrement avant la lecture.");
        return;
    }
    if (recorder.count() == 0) {
        dialogs_.information(INFO_TITLE, "Aucune action enregistrée à lire.");
        return;
    }
    if (is_playing)
        return;

    is_playing = true;
    stop_playback_flag.clear();
    update_status("▶️ Lecture en cours... (F10 pour arrêter)");
    set_controls(ControlsState::Playing);

    bool endless = loop_indefinitely_var();
    std::int64_t pass_limit = 0;
    if (!endless) {
        pass_limit = pass_limit_from_text(loop_var());
        set_loop_var(std::to_string(pass_limit));
    }
    try {
        playback_thread.emplace([this, pass_limit, endless] { _play_actions(pass_limit, endless); });
        playback_thread->detach();
    } catch (const std::system_error& e) {
        // No worker, so no closing step: back to idle here.
        _playback_failed(e.what());
    }
}

void Mirvane::_stop_playback_action() {
    if (is_playing)
        stop_playback_flag.set();
}

// The worker's body. It reads recorded_actions without the lock: nothing replaces or appends to
// the list while a run is active.
void Mirvane::_play_actions(std::int64_t pass_limit, bool endless) {
    std::unique_ptr<InputSynthesizer> synthesizer;
    try {
        synthesizer = backend_.create_synthesizer();
    } catch (const std::exception& e) {
        poster_.post([this, reason = std::string(e.what())] { _playback_failed(reason); });
        return;
    }
    SystemClock clock;
    Player player(*synthesizer, clock, stop_playback_flag);
    {
        std::lock_guard lock(run_lock_);
        running_player_ = &player;
    }
    auto show_status = [this](const std::string& text) {
        poster_.post_and_wait([this, text] { update_status(text); });
    };
    std::optional<std::uint64_t> limit;
    if (!endless)
        limit = static_cast<std::uint64_t>(pass_limit);
    PlaybackOutcome outcome = player._play_actions(recorder.recorded_actions, limit, show_status);
    {
        std::lock_guard lock(run_lock_);
        running_player_ = nullptr;
    }
    poster_.post([this, outcome] { _finish_playback(outcome); });
}

void Mirvane::_finish_playback(const PlaybackOutcome& outcome) {
    update_status(closing_status(outcome));
    is_playing = false;
    set_controls(ControlsState::Idle);
}

void Mirvane::_playback_failed(const std::string& reason) {
    update_status(READY_STATUS);
    is_playing = false;
    set_controls(ControlsState::Idle);
    dialogs_.error("Erreur", "Impossible de démarrer la lecture : " + reason);
}

void Mirvane::abandon_playback() {
    std::lock_guard lock(run_lock_);
    if (running_player_)
        running_player_->abandon();
}

} // namespace mirvane
