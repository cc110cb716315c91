// The playback commands of the controller: the Play button, F12 and F10, and the run's reports.
#include "app/mirvane.h"

#include "app/texts.h"
#include "engine/repeat_count.h"

#include <system_error>

namespace mirvane {

void Mirvane::start_playback() {
    // A script being loaded or saved holds the controls: the hotkey is ignored, as the button is.
    if (file_job_holds_controls_)
        return;
    if (is_recording()) {
        dialogs_.warning(WARNING_TITLE, "Arrêtez l'enregistrement avant la lecture.");
        return;
    }
    std::shared_ptr<const ActionList> actions = recorded_actions();
    if (actions->empty()) {
        dialogs_.information(INFO_TITLE, "Aucune action enregistrée à lire.");
        return;
    }
    if (is_playing)
        return;

    is_playing = true;
    stop_playback_flag.clear();
    update_status("▶️ Lecture en cours... (F10 pour arrêter)");
    set_controls(ControlsState::Playing);

    std::optional<std::uint64_t> pass_limit;
    if (!loop_indefinitely_var()) {
        std::int64_t passes = pass_limit_from_text(loop_var());
        set_loop_var(std::to_string(passes));
        pass_limit = static_cast<std::uint64_t>(passes);
    }
    // The worker's reports reach the UI thread through the poster; once the poster is closed (the
    // controller is going away) they are dropped, and a status wait returns at once.
    PlaybackRun::Reports reports{
        [this](const std::string& text) { poster_.post_and_wait([this, text] { update_status(text); }); },
        [this](const std::string& reason) { poster_.post([this, reason] { _playback_failed(reason); }); },
        [this](const PlaybackOutcome& outcome) { poster_.post([this, outcome] { _finish_playback(outcome); }); },
    };
    try {
        playback_run_ =
            std::make_unique<PlaybackRun>(backend_, std::move(actions), pass_limit, stop_playback_flag, reports);
    } catch (const std::system_error& e) {
        // No worker, so no closing step: back to idle here.
        _playback_failed(e.what());
    }
}

void Mirvane::_stop_playback_action() {
    if (is_playing && playback_run_)
        playback_run_->stop();
}

// The closing step, posted by the worker as its last act: the worker is ending, and is waited for.
void Mirvane::_finish_playback(const PlaybackOutcome& outcome) {
    playback_run_.reset();
    update_status(closing_status(outcome));
    is_playing = false;
    set_controls(ControlsState::Idle);
}

void Mirvane::_playback_failed(const std::string& reason) {
    playback_run_.reset();
    update_status(READY_STATUS);
    is_playing = false;
    set_controls(ControlsState::Idle);
    dialogs_.error("Erreur", "Impossible de démarrer la lecture : " + reason);
}

void Mirvane::abandon_playback() {
    if (playback_run_)
        playback_run_->abandon();
}

} // namespace mirvane
