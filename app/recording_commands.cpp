// The recording commands of the controller: the Record button and F8.
#include "app/mirvane.h"

#include "app/texts.h"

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
    std::unique_ptr<InputHook> pointer, keyboard;
    try {
        pointer = backend_.create_pointer_hook(recorder.pointer_callbacks());
        keyboard = backend_.create_keyboard_hook(recorder.keyboard_callbacks());
        pointer->start();
        keyboard->start();
    } catch (const std::exception& e) {
        if (pointer)
            pointer->stop();
        dialogs_.error("Erreur", std::string("Impossible de démarrer l'enregistrement : ") + e.what());
        return;
    }

    recorder.start(monotonic_now());
    update_status("🔴 Enregistrement en cours... (F8 pour arrêter)");
    set_controls(ControlsState::Recording);
    mouse_listener = std::move(pointer);
    keyboard_listener = std::move(keyboard);
}

void Mirvane::stop_recording() {
    if (!is_recording())
        return;
    // Events that come after this are not logged; the count includes every one logged before.
    std::size_t count = recorder.stop();
    if (mouse_listener) {
        mouse_listener->stop();
        mouse_listener.reset();
    }
    if (keyboard_listener) {
        keyboard_listener->stop();
        keyboard_listener.reset();
    }
    update_status("Prêt. " + std::to_string(count) + " actions enregistrées.");
    set_controls(ControlsState::Idle);
}

} // namespace mirvane
