// The script commands of the controller: "Sauvegarder Script..." (Ctrl+S) and "Charger Script...".
// (Ctrl+O). The file is read or written on a worker (ScriptFileJob) while the status line shows
// how far it has gone; the window, the menu and the hotkeys stay responsive meanwhile.
#include "app/mirvane.h"

#include "app/texts.h"

#include <QLabel>

#include <system_error>

namespace mirvane {
namespace {

constexpr const char* FILE_JOB_RUNNING = "Un chargement ou une sauvegarde de script est déjà en cours.";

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
    if (file_job_) {
        dialogs_.warning(WARNING_TITLE, FILE_JOB_RUNNING);
        return;
    }
    auto path = dialogs_.ask_save_path("Sauvegarder le script Mirvane");
    if (!path)
        return;
    if (file_job_) {
        dialogs_.warning(WARNING_TITLE, FILE_JOB_RUNNING);
        return;
    }
    // The records captured so far: a recording goes on meanwhile, into a list of its own.
    std::shared_ptr<const ActionList> actions = recorded_actions();
    file_job_is_load_ = false;
    // A save started while idle holds the controls, as a playback does; one started during a
    // recording or a playback leaves them, and the status line, to that activity.
    start_file_job([this, path = *path, actions](const FileProgress& progress) { save_file(path, *actions, progress); },
                   "💾 Sauvegarde de " + file_name(*path) + "...", !is_recording() && !is_playing,
                   [this, name = file_name(*path)](std::exception_ptr failure) {
                       if (!failure) {
                           update_status("Script sauvegardé : " + name);
                           return;
                       }
                       try {
                           std::rethrow_exception(failure);
                       } catch (const std::exception& e) {
                           dialogs_.error("Erreur de Sauvegarde",
                                          std::string("Impossible de sauvegarder : ") + e.what());
                       }
                   });
}

void Mirvane::load_script() {
    if (is_recording() || is_playing) {
        dialogs_.warning(WARNING_TITLE, "Arrêtez l'activité en cours avant de charger.");
        return;
    }
    if (file_job_) {
        dialogs_.warning(WARNING_TITLE, FILE_JOB_RUNNING);
        return;
    }
    auto path = dialogs_.ask_open_path("Charger un script Mirvane");
    if (!path)
        return;
    // The hotkeys keep working while the dialog is open: a recording, a playback or another file
    // command may have started meanwhile.
    if (is_recording() || is_playing) {
        dialogs_.warning(WARNING_TITLE, "Arrêtez l'activité en cours avant de charger.");
        return;
    }
    if (file_job_) {
        dialogs_.warning(WARNING_TITLE, FILE_JOB_RUNNING);
        return;
    }
    // The records are read into a list of their own and replace the current ones only once the
    // whole file is read: a file that cannot be loaded, or a load called off with F10, leaves the
    // current recording, the status line and the repeat controls as they were.
    auto loaded = std::make_shared<ActionList>();
    file_job_is_load_ = true;
    start_file_job([this, path = *path, loaded](const FileProgress& progress) { *loaded = load_file(path, progress); },
                   "📂 Chargement de " + file_name(*path) + "... (F10 pour annuler)", true,
                   [this, loaded](std::exception_ptr failure) {
                       if (failure) {
                           try {
                               std::rethrow_exception(failure);
                           } catch (const LoadCancelled&) {
                           } catch (const std::exception& e) {
                               dialogs_.error("Erreur de Chargement",
                                              std::string("Impossible de charger : ") + e.what());
                           }
                           return;
                       }
                       std::size_t count = loaded->size();
                       recorder.replace(std::move(*loaded));
                       update_status("Script chargé : " + std::to_string(count) + " actions.");
                       set_loop_var("1");
                       set_loop_indefinitely_var(false);
                       toggle_loop_entry_state();
                   });
}

void Mirvane::cancel_load() {
    if (file_job_)
        file_job_->cancel();
}

void Mirvane::finish_script_file_work() {
    // A save is waited for, so that it leaves the old file or the new one, and no temporary file.
    // A load writes nothing: it is left to end with the process, which ends next.
    if (file_job_is_load_)
        (void)file_job_.release();
    else
        file_job_.reset();
}

void Mirvane::start_file_job(ScriptFileJob::Work work, const std::string& progress_text, bool hold_controls,
                             std::function<void(std::exception_ptr)> finish) {
    file_job_holds_controls_ = hold_controls;
    status_before_file_job_ = status_label->text().toStdString();
    if (hold_controls) {
        update_status(progress_text);
        set_controls(ControlsState::Playing);
    }
    auto on_percent = [this, progress_text, hold_controls](int percent) {
        if (hold_controls)
            poster_.post([this, text = progress_text + " " + std::to_string(percent) + " %"] {
                if (file_job_)
                    update_status(text);
            });
    };
    // The worker's last act: the closing step, which waits for it and then reports.
    auto done = [this, finish = std::move(finish)](std::exception_ptr failure) {
        poster_.post([this, finish, failure] {
            file_job_.reset();
            if (file_job_holds_controls_) {
                file_job_holds_controls_ = false;
                update_status(status_before_file_job_);
                set_controls(ControlsState::Idle);
            }
            finish(failure);
        });
    };
    try {
        file_job_ = std::make_unique<ScriptFileJob>(std::move(work), on_percent, done);
    } catch (const std::system_error& e) {
        file_job_holds_controls_ = false;
        if (hold_controls) {
            update_status(status_before_file_job_);
            set_controls(ControlsState::Idle);
        }
        dialogs_.error("Erreur", std::string("Impossible de lire ou d'écrire le script : ") + e.what());
    }
}

} // namespace mirvane
