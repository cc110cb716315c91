// The recording commands of the controller: the Record button and F8. A recording's hook starts
// and stops on the hook worker's thread: the controller is Starting, then Recording, then
// Stopping, and the window goes on answering throughout.
#include "app/mirvane.h"

#include "app/texts.h"

namespace mirvane {

void Mirvane::toggle_record() {
    if (!allowed(Command::Record))
        return;
    switch (activity()) {
    case Activity::Idle:
        return start_recording();
    case Activity::Starting:
        return cancel_recording_start();
    default:
        return stop_recording();
    }
}

// Record has run: from Idle. The recorder starts, then the hook is created and started, on the
// worker: a recording that cannot observe input is refused with its reason, and the previous
// recording is kept.
void Mirvane::start_recording() {
    // A failure of this recording's hook, told on one of its threads, stops this recording only.
    const std::uint64_t recording = ++recordings_started_;
    auto on_failure = [this, recording](const std::string& reason) {
        poster_.post([this, recording, reason] { _recording_failed(recording, reason); });
    };
    status_before_start_ = view_.status();
    enter(Activity::Starting, STARTING_STATUS);
    hook_worker_->start(recording,
                        [this, pointer = recorder_.pointer_callbacks(), keyboard = recorder_.keyboard_callbacks(),
                         on_failure] { return backend_.create_recording_hook(pointer, keyboard, on_failure); });
}

// Record has run: from Starting. The controller is idle at once with the previous recording; a
// hook that has started meanwhile is stopped on the worker.
void Mirvane::cancel_recording_start() {
    hook_worker_->cancel_start();
    enter(Activity::Idle, status_before_start_);
}

// Posted by the hook worker once a start has ended, well or not.
void Mirvane::_recording_started(const RecordingHookWorker::Started& started) {
    // A start called off, or one that an earlier recording asked for, is too late to matter.
    if (started.recording != recordings_started_ || !allowed(Command::HookStarted))
        return;
    if (!started.error.empty()) {
        enter(Activity::Idle, status_before_start_);
        dialogs_.error("Erreur", "Impossible de démarrer l'enregistrement : " + started.error);
        return;
    }
    enter(Activity::Recording, "🔴 Enregistrement en cours... (F8 pour arrêter)");
    // Said once, in a box that neither holds the recording up nor takes the keyboard.
    if (!started.unobserved.empty() && !unobserved_input_told_) {
        unobserved_input_told_ = true;
        dialogs_.notice(WARNING_TITLE, started.unobserved);
    }
}

// Record or RecordingLost has run: from Recording. The hook delivers what it still holds (a hook
// may hold events back to put them in order) and ends, on the worker.
void Mirvane::stop_recording() {
    enter(Activity::Stopping, STOPPING_STATUS);
    hook_worker_->stop();
}

// Posted by the hook worker once the hook has stopped: the count includes every record logged.
void Mirvane::_recording_stopped() {
    const std::size_t count = recorder_.stop();
    enter(Activity::Idle, "Prêt. " + std::to_string(count) + " actions enregistrées.");
    if (lost_reason_.empty())
        return;
    dialogs_.error("Erreur", "Enregistrement arrêté : " + lost_reason_ + ". Les " + std::to_string(count) +
                                 " actions enregistrées jusque-là sont conservées.");
    lost_reason_.clear();
}

// Posted by the recorder when an append found no memory: the recording stops with what it has.
void Mirvane::_recording_out_of_memory() {
    // A notice from an earlier recording finds the flag cleared by the start of this one.
    if (recorder_.memory_exhausted())
        lose_recording("mémoire insuffisante");
}

// Posted by a recording's hook whose source went away: the recording stops with what it has.
void Mirvane::_recording_failed(std::uint64_t recording, const std::string& reason) {
    // A notice from an earlier recording is too late to matter.
    if (recording == recordings_started_)
        lose_recording(reason);
}

void Mirvane::lose_recording(const std::string& reason) {
    if (!allowed(Command::RecordingLost))
        return;
    lost_reason_ = reason;
    stop_recording();
}

} // namespace mirvane
