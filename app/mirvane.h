// The controller: owns all of the program's state and runs every command; its window is a view
// that it owns and drives.
//
// What the controller is doing is one Activity (app/command_table.h), written only on the UI
// thread and readable from any. Every command asks the command table what it does in the current
// state before anything else, and enter() is the one place that changes the activity, together
// with the controls and the status line.
//
// Its public surface is what the program's entry needs; the window's controls reach the
// commands through the view, and the hotkeys through the hotkey thread.
//
// Threads: every method runs on the UI thread, except on_press, on_release and the on_activate_*
// actions (the hotkey hook's thread), the any-thread readers marked so, and what the recorder's
// callbacks do (the recording hook's thread); the recorder starts on the hook worker's thread. The controller owns the
// playback worker, the script file worker and the hotkey thread: tearing it down stops them and waits for them.
#pragma once

#include "app/command_table.h"
#include "app/dialogs.h"
#include "app/hotkey_filter.h"
#include "app/hotkey_thread.h"
#include "app/main_window_view.h"
#include "app/playback_run.h"
#include "app/recording_hook_worker.h"
#include "app/script_file_job.h"
#include "engine/clock.h"
#include "engine/input_backend.h"
#include "engine/keys.h"
#include "engine/player.h"
#include "engine/recorder.h"
#include "platform/qt/qt_ui_poster.h"
#include "scripts/script_file.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMainWindow;

namespace mirvane {

// The screens' area, in the server's pixels (those of the scripts).
struct ScreenArea {
    std::int32_t left, top, width, height;
};
// The warning shown when a script moves the pointer beyond `screen` (its positions against the
// screen's), or nothing when every move stays on it.
std::optional<std::string> off_screen_warning(const std::optional<MoveBounds>& bounds, const ScreenArea& screen);

// The file layer the script commands use, called on the script file worker.
struct ScriptFiles {
    std::function<ActionList(const std::string& path, const FileProgress& progress)> load = load_script_file;
    std::function<void(const std::string& path, const ActionList& actions, const FileProgress& progress)> save =
        save_script_file;
};

class Mirvane {
public:
    // Builds the whole window on `root`, whose controls then run the commands. `root`, `backend`
    // and `dialogs` must outlive the controller.
    Mirvane(QMainWindow& root, InputBackend& backend, Dialogs& dialogs, ScriptFiles files = {});
    // The program itself ends without tearing the controller down; owners that do, such as tests,
    // have every hook and worker stopped and waited for.
    ~Mirvane();
    Mirvane(const Mirvane&) = delete;
    Mirvane& operator=(const Mirvane&) = delete;

    // After the event loop has ended, for quitting at once: a playback still running synthesizes
    // nothing more and releases whatever it holds down. Its worker is not waited for.
    void abandon_playback();
    // After the event loop has ended: a save in progress is waited for, a load is dropped.
    void finish_script_file_work();

private:
    // Any thread: what the controller is doing.
    Activity activity() const { return activity_.load(std::memory_order_acquire); }
    // UI thread: the state the command table decides by.
    State state() const;
    // The one place that changes the activity: the controls follow it and the status line shows
    // `status`.
    void enter(Activity activity, const std::string& status);
    // Asks the command table about `command` in the current state: true when it runs. A refusal
    // shows its warning first.
    bool allowed(Command command);

    // Window and state.
    void update_status(const std::string& message);
    void toggle_loop_entry_state();
    // Quitter: the event loop ends; main() then settles a playback and a save still running.
    void quit();
    // The repeat count as typed, and the endless-loop choice (the entry and the check box).
    std::string loop_var() const;
    void set_loop_var(const std::string& text);
    bool loop_indefinitely_var() const;
    void set_loop_indefinitely_var(bool checked);

    // Recording. toggle_record is the Record button's and F8's; it starts or stops.
    void toggle_record();
    void start_recording();
    void cancel_recording_start();
    void _recording_started(const RecordingHookWorker::Started& started);
    void stop_recording();
    void _recording_stopped();
    void _recording_out_of_memory();
    void _recording_failed(std::uint64_t recording, const std::string& reason);
    // The recording stops with what it has, and then a box says why.
    void lose_recording(const std::string& reason);

    // Playback.
    void start_playback();
    void _stop_playback_action();
    void _finish_playback(const PlaybackOutcome& outcome);
    void _playback_failed(const std::string& reason);
    // Says once per list when the script moves the pointer off the screen; whether it did.
    bool warn_if_off_screen(const std::shared_ptr<const ActionList>& actions);

    // Global hotkeys: F8, F12 and F10 as the hotkey hook's thread reports them, each posting its
    // command to the UI thread.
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
    // Starts `work` on the script file worker. With `held` (Loading or Saving), the job holds the
    // controls, showing `progress_text` with the percent done until it ends; without, it runs
    // behind the current recording or playback, which keeps the controls and the status line.
    // `finish` reports the result on the UI thread.
    void start_file_job(ScriptFileJob::Work work, const std::string& progress_text, std::optional<Activity> held,
                        std::function<void(std::exception_ptr)> finish);

    InputBackend& backend_;
    Dialogs& dialogs_;
    const ScriptFiles files_;
    // Written on the UI thread by enter() alone; read on the hotkey thread too.
    std::atomic<Activity> activity_{Activity::Idle};
    MainWindowView view_;
    StopFlag stop_playback_flag_;
    // The recording list with its flag and its logging step.
    Recorder recorder_;
    std::uint64_t recordings_started_ = 0; // UI thread: tells one recording's hook from the next
    bool unobserved_input_told_ = false;   // UI thread: what a recording cannot see has been said
    std::string status_before_start_;      // UI thread: shown again when a start is called off or fails
    std::string lost_reason_;              // UI thread: why the recording that is stopping could not go on
    // The poster and the filter are declared before the threads that use them, so that they
    // outlive them (the destructor also stops and waits for both threads explicitly).
    QtUiPoster poster_;
    HotkeyFilter hotkey_filter_; // on the hotkey hook's thread
    // Starts the recorder, and starts and stops the recording's hook, which it owns: pointer and
    // keyboard together, as one stream in the order the input happened.
    std::unique_ptr<RecordingHookWorker> hook_worker_;
    // The worker of the run in progress, from start_playback to its closing step.
    std::unique_ptr<PlaybackRun> playback_worker_;
    std::unique_ptr<HotkeyThread> hotkey_listener_thread_;
    // The worker of the script load or save in progress, from its command to its closing step.
    std::unique_ptr<ScriptFileJob> file_worker_;
    bool file_worker_loads_ = false;                     // the job in file_worker_ is a load
    std::string status_before_file_work_;                // shown again when a job that held the controls ends
    std::weak_ptr<const ActionList> off_screen_checked_; // the list last looked through for off-screen moves
};

} // namespace mirvane
