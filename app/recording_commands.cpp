// The recording commands of the controller: the Record button and F8.
#include "app/mirvane.h"

#include "app/texts.h"

#include <new>

namespace mirvane {

void Mirvane::toggle_record() {
    if (is_recording())
        stop_recording();
    else
        start_recording();
}

void Mirvane::start_recording() {
    // A script being loaded or saved holds the controls: the hotkey is ignored, as the button is.
    if (file_job_holds_controls_)
        return;
    if (is_playing) {
        dialogs_.warning(WARNING_TITLE, "Veuillez arrêter la lecture avant d'enregistrer.");
        return;
    }
    // The hooks are created and started before anything changes: a recording that cannot observe
    // input is refused with its reason, and the previous recording is kept. Until the recorder
    // starts, the hooks' callbacks log nothing.
    std::unique_ptr<InputHook> hook;
    try {
        hook = backend_.create_recording_hook(recorder.pointer_callbacks(), recorder.keyboard_callbacks());
        hook->start();
    } catch (const std::exception& e) {
        dialogs_.error("Erreur", std::string("Impossible de démarrer l'enregistrement : ") + e.what());
        return;
    }

    try {
        recorder.start(monotonic_now());
    } catch (const std::bad_alloc&) {
        hook->stop();
        dialogs_.error("Erreur", "Impossible de démarrer l'enregistrement : mémoire insuffisante");
        return;
    }
    update_status("🔴 Enregistrement en cours... (F8 pour arrêter)");
    set_controls(ControlsState::Recording);
    recording_listener = std::move(hook);
}

void Mirvane::stop_recording() {
    if (!is_recording())
        return;
    // Events that come after this are not logged; the count includes every one logged before.
    std::size_t count = recorder.stop();
    if (recording_listener) {
        recording_listener->stop();
        recording_listener.reset();
    }
    update_status("Prêt. " + std::to_string(count) + " actions enregistrées.");
    set_controls(ControlsState::Idle);
}

// Posted by the recorder when an append found no memory: the recording stops with what it has.
void Mirvane::_recording_out_of_memory() {
    // A notice from an earlier recording finds the flag cleared by the start of this one.
    if (!is_recording() || !recorder.memory_exhausted())
        return;
    stop_recording();
    dialogs_.error("Erreur", "Enregistrement arrêté : mémoire insuffisante. Les " + std::to_string(recorder.count()) +
                                 " actions enregistrées jusque-là sont conservées.");
}

} // namespace mirvane
