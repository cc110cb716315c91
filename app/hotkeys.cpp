// The global hotkeys: F8 records and stops, F12 plays, F10 stops a playback, from any application.
#include "app/mirvane.h"

#include "app/texts.h"

#include <condition_variable>

namespace mirvane {

// The hotkey thread's state, shared with it so that it outlives the controller if need be.
struct Mirvane::HotkeyListener {
    std::mutex mutex;
    std::condition_variable changed;
    bool quit = false;    // the controller is going away
    bool stopped = false; // the hook is stopped: no more on_press
};

void Mirvane::setup_global_hotkeys() {
    hotkeys_ = std::make_shared<HotkeyListener>();
    hotkey_listener_thread.emplace([this] { listen_hotkeys(); });
    hotkey_listener_thread->detach();
}

// On the hotkey thread: observe key presses for the rest of the program's life.
void Mirvane::listen_hotkeys() {
    std::shared_ptr<HotkeyListener> state = hotkeys_;
    std::unique_ptr<InputHook> hook;
    try {
        hook = backend_.create_keyboard_hook(KeyboardCallbacks{[this](const Key& key, double) { on_press(key); }, {}});
        hook->start();
    } catch (const std::exception& e) {
        hook.reset();
        poster_.post([this, reason = std::string(e.what())] {
            dialogs_.warning(WARNING_TITLE, "Les raccourcis globaux F8, F12 et F10 ne sont pas disponibles : " +
                                                reason + "\nLes boutons de la fenêtre restent utilisables.");
        });
    }
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return state->quit; });
    // Gone before the controller is: nothing of the hook outlives its owner.
    if (hook)
        hook->stop();
    hook.reset();
    state->stopped = true;
    state->changed.notify_all();
}

void Mirvane::on_press(const Key& key) {
    if (is_recording && (key.is(HOTKEY_PLAY) || key.is(HOTKEY_STOP_PLAYBACK)))
        return;
    if (is_playing && key.is(HOTKEY_RECORD_TOGGLE))
        return;
    using Command = void (Mirvane::*)();
    static const std::pair<SpecialKey, Command> hotkeys_map[] = {
        {HOTKEY_RECORD_TOGGLE, &Mirvane::on_activate_record},
        {HOTKEY_PLAY, &Mirvane::on_activate_play},
        {HOTKEY_STOP_PLAYBACK, &Mirvane::on_activate_stop_playback},
    };
    for (const auto& [hotkey, action] : hotkeys_map)
        if (key.is(hotkey))
            (this->*action)();
}

void Mirvane::on_activate_record() {
    poster_.post([this] { toggle_record(); });
}

void Mirvane::on_activate_play() {
    poster_.post([this] { start_playback(); });
}

void Mirvane::on_activate_stop_playback() {
    poster_.post([this] { _stop_playback_action(); });
}

void Mirvane::stop_global_hotkeys() {
    if (!hotkeys_)
        return;
    std::unique_lock lock(hotkeys_->mutex);
    hotkeys_->quit = true;
    hotkeys_->changed.notify_all();
    hotkeys_->changed.wait(lock, [&] { return hotkeys_->stopped; });
}

} // namespace mirvane
