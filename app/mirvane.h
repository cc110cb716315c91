// The controller: owns all of the program's state, builds the window and runs every command.
//
// Threads: every method runs on the UI thread, except on_press and the on_activate_* actions
// (the hotkey hook's thread) and what the recorder's callbacks do (the recording hooks' threads).
#pragma once

#include "app/dialogs.h"
#include "engine/clock.h"
#include "engine/keys.h"
#include "engine/player.h"
#include "engine/recorder.h"
#include "engine/input_backend.h"
#include "platform/qt/qt_ui_poster.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;

namespace mirvane {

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
    void listen_hotkeys();
    void on_press(const Key& key); // on the hotkey hook's thread
    void on_activate_record();
    void on_activate_play();
    void on_activate_stop_playback();

    // Script files.
    void save_script();
    void load_script();

    // After the event loop has ended: a playback still running synthesizes nothing more and
    // releases whatever it holds down.
    void abandon_playback();

    // The repeat count as typed, and the endless-loop choice (the entry and the check box).
    std::string loop_var() const;
    void set_loop_var(const std::string& text);
    bool loop_indefinitely_var() const;
    void set_loop_indefinitely_var(bool checked);

    QMainWindow& root;
    std::atomic<bool> is_recording{false};
    std::atomic<bool> is_playing{false};
    StopFlag stop_playback_flag;
    // recorded_actions, last_event_time and actions_lock, with the logging step.
    Recorder recorder{is_recording};
    std::unique_ptr<InputHook> mouse_listener;
    std::unique_ptr<InputHook> keyboard_listener;
    std::optional<std::thread> playback_thread;
    std::optional<std::thread> hotkey_listener_thread;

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
    void _play_actions(std::int64_t pass_limit, bool endless);
    void _finish_playback(const PlaybackOutcome& outcome);
    void _playback_failed(const std::string& reason);
    void stop_global_hotkeys(); // for the destructor

    InputBackend& backend_;
    Dialogs& dialogs_;
    QtUiPoster poster_;

    // The player of the run in progress, for abandon_playback(); guarded by run_lock_.
    std::mutex run_lock_;
    Player* running_player_ = nullptr;

    struct HotkeyListener;
    std::shared_ptr<HotkeyListener> hotkeys_;
};

} // namespace mirvane
