// The playback commands of the controller: the Play button, F12 and F10, and the run's reports.
#include "app/mirvane.h"

#include "app/texts.h"
#include "engine/repeat_count.h"

#include <QScreen>

#include <cmath>
#include <system_error>

namespace mirvane {

std::optional<std::string> off_screen_warning(const std::optional<MoveBounds>& bounds, const ScreenArea& screen) {
    if (!bounds)
        return std::nullopt;
    const std::int64_t right = std::int64_t{screen.left} + screen.width - 1;
    const std::int64_t bottom = std::int64_t{screen.top} + screen.height - 1;
    if (bounds->min_x >= screen.left && bounds->min_y >= screen.top && bounds->max_x <= right &&
        bounds->max_y <= bottom)
        return std::nullopt;
    auto point = [](std::int64_t x, std::int64_t y) { return std::to_string(x) + "," + std::to_string(y); };
    return "Ce script déplace le pointeur hors de l'écran : ses positions vont de " +
           point(bounds->min_x, bounds->min_y) + " à " + point(bounds->max_x, bounds->max_y) +
           ", alors que l'écran va de " + point(screen.left, screen.top) + " à " + point(right, bottom) + " (" +
           std::to_string(screen.width) + " × " + std::to_string(screen.height) +
           " pixels). Le pointeur s'arrêtera au bord de l'écran, et ce qui était fait au-delà tombera ailleurs. "
           "La lecture a lieu quand même.";
}

void Mirvane::start_playback() {
    if (!allowed(Command::Play))
        return;
    std::shared_ptr<const ActionList> actions = recorder_.snapshot();
    if (actions->empty()) {
        dialogs_.information(INFO_TITLE, "Aucune action enregistrée à lire.");
        return;
    }
    stop_playback_flag_.clear();
    enter(Activity::Playing, "▶️ Lecture en cours... (F10 pour arrêter)");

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
        playback_worker_ = std::make_unique<PlaybackRun>(backend_, actions, pass_limit, stop_playback_flag_, reports);
    } catch (const std::system_error& e) {
        // No worker, so no closing step: back to idle here.
        _playback_failed(e.what());
        return;
    }
    // Told once per script, when it first plays; the run is not held up, nor the application
    // that has the keyboard.
    warn_if_off_screen(actions);
}

bool Mirvane::warn_if_off_screen(const std::shared_ptr<const ActionList>& actions) {
    // Each list is looked through once, when it first plays.
    const bool checked = !off_screen_checked_.owner_before(actions) && !actions.owner_before(off_screen_checked_);
    if (checked || view_.screen() == nullptr)
        return false;
    off_screen_checked_ = actions;
    // The script's pixels are the server's; Qt's geometry may be scaled.
    const QScreen& screen = *view_.screen();
    const QRect area = screen.virtualGeometry();
    const double ratio = screen.devicePixelRatio();
    const ScreenArea pixels{static_cast<std::int32_t>(std::lround(area.left() * ratio)),
                            static_cast<std::int32_t>(std::lround(area.top() * ratio)),
                            static_cast<std::int32_t>(std::lround(area.width() * ratio)),
                            static_cast<std::int32_t>(std::lround(area.height() * ratio))};
    std::optional<std::string> text = off_screen_warning(move_bounds(*actions), pixels);
    if (!text)
        return false;
    dialogs_.notice(WARNING_TITLE, *text);
    return true;
}

// F10 has run: from Playing, whose worker stops at its next step.
void Mirvane::_stop_playback_action() {
    playback_worker_->stop();
}

// The closing step, posted by the worker as its last act: the worker is ending, and is waited for.
void Mirvane::_finish_playback(const PlaybackOutcome& outcome) {
    playback_worker_.reset();
    enter(Activity::Idle, closing_status(outcome));
}

void Mirvane::_playback_failed(const std::string& reason) {
    playback_worker_.reset();
    enter(Activity::Idle, READY_STATUS);
    dialogs_.error("Erreur", "Impossible de démarrer la lecture : " + reason);
}

void Mirvane::abandon_playback() {
    if (playback_worker_)
        playback_worker_->abandon();
}

} // namespace mirvane
