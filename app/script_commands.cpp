// The script commands of the controller: "Sauvegarder Script..." (Ctrl+S) and "Charger Script..." (Ctrl+O).
#include "app/mirvane.h"

#include "app/texts.h"
#include "scripts/script_file.h"

namespace mirvane {
namespace {

// The part of the path after its last "/", or the whole path.
std::string file_name(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void Mirvane::save_script() {
    if (recorder.count() == 0) {
        dialogs_.information(INFO_TITLE, "Rien à sauvegarder.");
        return;
    }
    auto path = dialogs_.ask_save_path("Sauvegarder le script Mirvane");
    if (!path)
        return;
    try {
        save_script_file(*path, *recorded_actions());
        update_status("Script sauvegardé : " + file_name(*path));
    } catch (const std::exception& e) {
        dialogs_.error("Erreur de Sauvegarde", std::string("Impossible de sauvegarder : ") + e.what());
    }
}

void Mirvane::load_script() {
    if (is_recording() || is_playing) {
        dialogs_.warning(WARNING_TITLE, "Arrêtez l'activité en cours avant de charger.");
        return;
    }
    auto path = dialogs_.ask_open_path("Charger un script Mirvane");
    if (!path)
        return;
    // The hotkeys keep working while the dialog is open: a recording or a playback may have
    // started meanwhile, and the list is not replaced under either.
    if (is_recording() || is_playing) {
        dialogs_.warning(WARNING_TITLE, "Arrêtez l'activité en cours avant de charger.");
        return;
    }
    // A file that cannot be loaded leaves the current recording, the status line and the repeat
    // controls as they were: choosing the wrong file must not destroy unsaved work.
    ActionList loaded;
    try {
        loaded = load_script_file(*path);
    } catch (const std::exception& e) {
        dialogs_.error("Erreur de Chargement", std::string("Impossible de charger : ") + e.what());
        return;
    }
    std::size_t count = loaded.size();
    recorder.replace(std::move(loaded));
    update_status("Script chargé : " + std::to_string(count) + " actions.");
    set_loop_var("1");
    set_loop_indefinitely_var(false);
    toggle_loop_entry_state();
}

} // namespace mirvane
