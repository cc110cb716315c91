// The recording commands of the controller: the Record button and F8.
#include "app/mirvane.h"

#include "app/texts.h"

#include <new>

namespace mirvane {

void Mirvane::toggle_record() {
    if (!allowed(Command::Record))
        return;
    if (is_recording())
        stop_recording();
    else
        start_recording();
}

// Record has run: from Idle.
void Mirvane::start_recording() {
    // The hooks are created and started before anything changes: a recording that cannot observe
    // input is refused with its reason, and the previous recording is kept. Until the recorder
    // starts, the hooks' callbacks log nothing.
    std::unique_ptr<InputHook> hook;
    // A failure of this recording's hook, told on one of its threads, stops this recording only.
    const std::uint64_t recording = ++recordings_started_;
    auto on_failure = [this, recording](const std::string& reason) {
        poster_.post([this, recording, reason] { _recording_failed(recording, reason); });
    };
    try {
        hook =
            backend_.create_recording_hook(recorder_.pointer_callbacks(), recorder_.keyboard_callbacks(), on_failure);
        hook->start();
    } catch (const std::exception& e) {
        dialogs_.error("Erreur", std::string("Impossible de démarrer l'enregistrement : ") + e.what());
        return;
    }

    try {
        recorder_.start(monotonic_now());
    } catch (const std::bad_alloc&) {
        hook->stop();
        dialogs_.error("Erreur", "Impossible de démarrer l'enregistrement : mémoire insuffisante");
        return;
    }
    recording_listener_ = std::move(hook);
    enter(Activity::Recording, "🔴 Enregistrement en cours... (F8 pour arrêter)");
    // Said once, in a box that neither holds the recording up nor takes the keyboard.
    const std::string unobserved = recording_listener_->unobserved_input();
    if (!unobserved.empty() && !unobserved_input_told_) {
        unobserved_input_told_ = true;
        dialogs_.notice(WARNING_TITLE, unobserved);
    }
}

// Record or RecordingLost has run: from Recording.
void Mirvane::stop_recording() {
    // The hook delivers what it still holds (a hook may hold events back to put them in order)
    // and ends; the count includes every one logged.
    recording_listener_->stop();
    recording_listener_.reset();
    std::size_t count = recorder_.stop();
    enter(Activity::Idle, "Prêt. " + std::to_string(count) + " actions enregistrées.");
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
    stop_recording();
    dialogs_.error("Erreur", "Enregistrement arrêté : " + reason + ". Les " + std::to_string(recorder_.count()) +
                                 " actions enregistrées jusque-là sont conservées.");
}

} // namespace mirvane
