// The script commands of the controller: "Sauvegarder Script..." (Ctrl+S) and "Charger Script...".
// (Ctrl+O). The file is read or written on a worker (ScriptFileJob) while the status line shows
// how far it has gone; the window, the menu and the hotkeys stay responsive meanwhile.
#include "app/mirvane.h"

#include "app/texts.h"

#include <system_error>

namespace mirvane {
namespace {

// The part of the path after its last "/", or the whole path.
std::string file_name(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Save and Load ask the command table, which refuses them while another load or save runs, whether
// it holds the controls or runs behind a recording or a playback (or behind the Idle that followed).
void Mirvane::save_script() {
    if (!allowed(Command::Save))
        return;
    // While a recording starts, the script is still the one from before it, which a start called
    // off or failed gives back.
    const auto script = [this] {
        return activity() == Activity::Starting ? recorder_.set_aside() : recorder_.snapshot();
    };
    if ((activity() == Activity::Starting ? recorder_.set_aside()->size() : recorder_.count()) == 0) {
        dialogs_.information(INFO_TITLE, "Rien à sauvegarder.");
        return;
    }
    auto path = dialogs_.ask_save_path("Sauvegarder le script Mirvane");
    if (!path)
        return;
    // The hotkeys keep working while the dialog is open: a recording or a playback may have
    // started meanwhile, and the save then runs behind it.
    if (!allowed(Command::Save))
        return;
    // The records captured so far: a recording goes on meanwhile, into a list of its own.
    std::shared_ptr<const ActionList> actions = script();
    // A save started while idle holds the controls, as a playback does; one started during a
    // recording or a playback leaves them, and the status line, to that activity.
    start_file_job(
        [this, path = *path, actions](const FileProgress& progress) { files_.save(path, *actions, progress); },
        "💾 Sauvegarde de " + file_name(*path) + "...",
        activity() == Activity::Idle ? std::optional(Activity::Saving) : std::nullopt,
        [this, name = file_name(*path)](std::exception_ptr failure) {
            if (!failure) {
                update_status("Script sauvegardé : " + name);
                return;
            }
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                dialogs_.error("Erreur de Sauvegarde", std::string("Impossible de sauvegarder : ") + e.what());
            }
        });
}

void Mirvane::load_script() {
    if (!allowed(Command::Load))
        return;
    auto path = dialogs_.ask_open_path("Charger un script Mirvane");
    if (!path)
        return;
    // The hotkeys keep working while the dialog is open: a recording, a playback or another file
    // command may have started meanwhile.
    if (!allowed(Command::Load))
        return;
    // The records are read into a list of their own and replace the current ones only once the
    // whole file is read: a file that cannot be loaded, or a load called off with F10, leaves the
    // current recording, the status line and the repeat controls as they were.
    auto loaded = std::make_shared<ActionList>();
    start_file_job(
        [this, path = *path, loaded](const FileProgress& progress) { *loaded = files_.load(path, progress); },
        "📂 Chargement de " + file_name(*path) + "... (F10 pour annuler)", Activity::Loading,
        [this, loaded](std::exception_ptr failure) {
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const LoadCancelled&) {
                } catch (const std::exception& e) {
                    dialogs_.error("Erreur de Chargement", std::string("Impossible de charger : ") + e.what());
                }
                return;
            }
            std::size_t count = loaded->size();
            recorder_.replace(std::move(*loaded));
            update_status("Script chargé : " + std::to_string(count) + " actions.");
            set_loop_var("1");
            set_loop_indefinitely_var(false);
            toggle_loop_entry_state();
        });
}

// F10 has run: from Loading.
void Mirvane::cancel_load() {
    file_worker_->cancel();
}

void Mirvane::finish_script_file_work() {
    // A save is waited for, so that it leaves the old file or the new one, and no temporary file.
    // A load writes nothing: it is left to end with the process, which ends next.
    if (file_worker_loads_)
        (void)file_worker_.release();
    else
        file_worker_.reset();
}

void Mirvane::start_file_job(ScriptFileJob::Work work, const std::string& progress_text, std::optional<Activity> held,
                             std::function<void(std::exception_ptr)> finish) {
    const bool holds_controls = held.has_value();
    if (holds_controls) {
        status_before_file_work_ = view_.status();
        enter(*held, progress_text);
    }
    auto on_percent = [this, progress_text, holds_controls](int percent) {
        if (holds_controls)
            poster_.post([this, text = progress_text + " " + std::to_string(percent) + " %"] { update_status(text); });
    };
    // The worker's last act: the closing step, which waits for it and then reports.
    auto done = [this, holds_controls, finish = std::move(finish)](std::exception_ptr failure) {
        poster_.post([this, holds_controls, finish, failure] {
            file_worker_.reset();
            if (holds_controls)
                enter(Activity::Idle, status_before_file_work_);
            finish(failure);
        });
    };
    try {
        file_worker_ = std::make_unique<ScriptFileJob>(std::move(work), on_percent, done);
        file_worker_loads_ = held == Activity::Loading;
    } catch (const std::system_error& e) {
        if (holds_controls)
            enter(Activity::Idle, status_before_file_work_);
        dialogs_.error("Erreur", std::string("Impossible de lire ou d'écrire le script : ") + e.what());
    }
}

} // namespace mirvane
