// The controller: owns all of the program's state, builds the window and runs every command.
//
// Threads: every method runs on the UI thread, except on_press, on_release and the on_activate_*
// actions (the hotkey hook's thread) and what the recorder's callbacks do (the recording hook's
// thread). The controller owns the playback worker and the hotkey thread: tearing it down stops
// both and waits for them.
#pragma once

#include "app/dialogs.h"
#include "app/hotkey_filter.h"
#include "app/hotkey_thread.h"
#include "app/playback_run.h"
#include "app/script_file_job.h"
#include "engine/clock.h"
#include "engine/input_backend.h"
#include "engine/keys.h"
#include "engine/player.h"
#include "engine/recorder.h"
#include "platform/qt/qt_ui_poster.h"
#include "scripts/script_file.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;

namespace mirvane {

// The screens' area, in the server's pixels (those of the scripts).
struct ScreenArea {
    std::int32_t left, top, width, height;
};
// The warning shown when a script moves the pointer beyond `screen` (its positions against the
// screen's), or nothing when every move stays on it.
std::optional<std::string> off_screen_warning(const std::optional<MoveBounds>& bounds, const ScreenArea& screen);

class Mirvane : public QObject {
public:
    // Builds the whole window on `root`. `backend` and `dialogs` must outlive the controller.
    Mirvane(QMainWindow& root, InputBackend& backend, Dialogs& dialogs);
    ~Mirvane() override;

    // Window and state.
    void update_status(const std::string& message);
    void toggle_loop_entry_state();

    // Recording.
    void toggle_record();
    void start_recording();
    void stop_recording();

    // Playback.
    void start_playback();
    void _stop_playback_action();

    // Global hotkeys.
    void setup_global_hotkeys();
    void on_press(const Key& key);   // on the hotkey hook's thread
    void on_release(const Key& key); // on the hotkey hook's thread
    void on_activate_record();
    void on_activate_play();
    void on_activate_stop_playback();

    // Script files. Both read or write the file on a worker: they return once it has started.
    void save_script();
    void load_script();
    // A load in progress stops without changing anything (F10).
    void cancel_load();
    // After the event loop has ended: a save in progress is waited for, a load is dropped.
    void finish_script_file_work();
    // A load or a save is in progress.
    bool script_file_busy() const { return file_job_ != nullptr; }
    // The file layer the script commands use, on the worker; tests put their own in.
    std::function<ActionList(const std::string&, const FileProgress&)> load_file = load_script_file;
    std::function<void(const std::string&, const ActionList&, const FileProgress&)> save_file = save_script_file;

    // After the event loop has ended, for quitting at once: a playback still running synthesizes
    // nothing more and releases whatever it holds down. Its worker is not waited for.
    void abandon_playback();

    // Any thread: a recording is running.
    bool is_recording() const { return recorder.recording(); }
    // Any thread: the current recording or loaded script, as it is now.
    std::shared_ptr<const ActionList> recorded_actions() const { return recorder.snapshot(); }

    // The repeat count as typed, and the endless-loop choice (the entry and the check box).
    std::string loop_var() const;
    void set_loop_var(const std::string& text);
    bool loop_indefinitely_var() const;
    void set_loop_indefinitely_var(bool checked);

    QMainWindow& root;
    std::atomic<bool> is_playing{false};
    StopFlag stop_playback_flag;
    // The recording list with its flag and its logging step.
    Recorder recorder;
    // Pointer and keyboard together, as one stream in the order the input happened.
    std::unique_ptr<InputHook> recording_listener;

    QLabel* status_label = nullptr;
    QPushButton* record_button = nullptr;
    QPushButton* play_button = nullptr;
    QLineEdit* loop_entry = nullptr;
    QCheckBox* loop_indefinitely_checkbox = nullptr;

private:
    enum class ControlsState { Idle, Recording, Playing };
    void set_controls(ControlsState state);
    void build_window();
    void build_menu();
    void _finish_playback(const PlaybackOutcome& outcome);
    void _playback_failed(const std::string& reason);
    void _recording_out_of_memory();
    // Says once per list when the script moves the pointer off the screen; whether it did.
    bool warn_if_off_screen(const std::shared_ptr<const ActionList>& actions);
    // Starts `work` on a worker; `hold_controls` shows `progress_text` with the percent done and
    // disables the controls until the job ends. `finish` reports the result on the UI thread.
    void start_file_job(ScriptFileJob::Work work, const std::string& progress_text, bool hold_controls,
                        std::function<void(std::exception_ptr)> finish);

    InputBackend& backend_;
    Dialogs& dialogs_;
    // The poster and the filter are declared before the threads that use them, so that they
    // outlive them (the destructor also stops and waits for both threads explicitly).
    QtUiPoster poster_;
    HotkeyFilter hotkey_filter_; // on the hotkey hook's thread
    // The run in progress, from start_playback to its closing step.
    std::unique_ptr<PlaybackRun> playback_run_;
    std::unique_ptr<HotkeyThread> hotkey_listener_thread_;
    // The script load or save in progress, from its command to its closing step.
    std::unique_ptr<ScriptFileJob> file_job_;
    bool file_job_holds_controls_ = false;
    bool file_job_is_load_ = false;
    std::string status_before_file_job_;                 // shown again when a job that held the controls ends
    std::weak_ptr<const ActionList> off_screen_checked_; // the list last looked through for off-screen moves
};

} // namespace mirvane
