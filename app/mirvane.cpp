#include "app/mirvane.h"

#include "app/texts.h"

#include <QApplication>

namespace mirvane {

Mirvane::Mirvane(QMainWindow& root, InputBackend& backend, Dialogs& dialogs, ScriptFiles files)
    : backend_(backend), dialogs_(dialogs), files_(std::move(files)),
      view_(root, {.record = [this] { toggle_record(); },
                   .play = [this] { start_playback(); },
                   .save = [this] { save_script(); },
                   .load = [this] { load_script(); },
                   .quit = [this] { quit(); }}) {
    enter(Activity::Idle, READY_STATUS);
    recorder_.on_memory_exhausted([this] { poster_.post([this] { _recording_out_of_memory(); }); });
    hook_worker_ = std::make_unique<RecordingHookWorker>(
        recorder_,
        [this](const RecordingHookWorker::Started& started) {
            poster_.post([this, started] { _recording_started(started); });
        },
        [this] { poster_.post([this] { _recording_stopped(); }); });
    setup_global_hotkeys();
}

Mirvane::~Mirvane() {
    // No hook or worker may call into a controller that is gone.
    // The hook worker waits for a start or a stop under way, and stops the hook it holds.
    hook_worker_.reset();
    // The worker is asked to stop; one waiting for a status to be shown returns at once, and
    // nothing posted runs any more; then the workers and the hotkey thread are waited for.
    if (playback_worker_)
        playback_worker_->stop();
    poster_.close();
    playback_worker_.reset();
    file_worker_.reset();
    hotkey_listener_thread_.reset();
}

void Mirvane::enter(Activity activity, const std::string& status) {
    activity_.store(activity, std::memory_order_release);
    view_.show_controls(activity);
    update_status(status);
}

State Mirvane::state() const {
    const Activity now = activity();
    const bool job_holds_controls = now == Activity::Loading || now == Activity::Saving;
    return {now, file_worker_ != nullptr && !job_holds_controls};
}

bool Mirvane::allowed(Command command) {
    const Verdict verdict = decide(command, state());
    if (verdict.outcome == Outcome::Refuse)
        dialogs_.warning(WARNING_TITLE, verdict.refusal);
    return verdict.outcome == Outcome::Run;
}

void Mirvane::update_status(const std::string& message) {
    view_.show_status(message);
}

void Mirvane::toggle_loop_entry_state() {
    view_.update_loop_entry();
}

void Mirvane::quit() {
    if (allowed(Command::Quit))
        QApplication::quit();
}

std::string Mirvane::loop_var() const {
    return view_.loop_text();
}

void Mirvane::set_loop_var(const std::string& text) {
    view_.set_loop_text(text);
}

bool Mirvane::loop_indefinitely_var() const {
    return view_.endless();
}

void Mirvane::set_loop_indefinitely_var(bool checked) {
    view_.set_endless(checked);
}

} // namespace mirvane
