// The global hotkeys: F8 records and stops, F12 plays, F10 stops a playback or calls a load off,
// from any application.
#include "app/mirvane.h"

#include "app/texts.h"

namespace mirvane {

void Mirvane::setup_global_hotkeys() {
    KeyboardCallbacks callbacks{[this](const Key& key, double) { on_press(key); },
                                [this](const Key& key, double) { on_release(key); }};
    hotkey_listener_thread_ =
        std::make_unique<HotkeyThread>(backend_, std::move(callbacks), [this](const std::string& reason) {
            poster_.post([this, reason] {
                dialogs_.warning(WARNING_TITLE, "Les raccourcis globaux F8, F12 et F10 ne sont pas disponibles : " +
                                                    reason + ". Les boutons de la fenêtre restent utilisables.");
            });
        });
}

void Mirvane::on_press(const Key& key) {
    // A hotkey held down acts once: its autorepeat's presses are dropped here.
    if (!hotkey_filter_.press(key))
        return;
    using Action = void (Mirvane::*)();
    static const std::pair<SpecialKey, Action> hotkeys_map[] = {
        {HOTKEY_RECORD_TOGGLE, &Mirvane::on_activate_record},
        {HOTKEY_PLAY, &Mirvane::on_activate_play},
        {HOTKEY_STOP_PLAYBACK, &Mirvane::on_activate_stop_playback},
    };
    for (const auto& [hotkey, action] : hotkeys_map)
        if (key.is(hotkey))
            (this->*action)();
}

void Mirvane::on_release(const Key& key) {
    hotkey_filter_.release(key);
}

// A hotkey is decided when its command runs on the UI thread, where the activity changes: F10
// pressed right after F12 stops the playback that F12 starts, even if it started after the press.
void Mirvane::on_activate_record() {
    poster_.post([this] {
        if (allowed(Command::F8))
            toggle_record();
    });
}

void Mirvane::on_activate_play() {
    poster_.post([this] {
        if (allowed(Command::F12))
            start_playback();
    });
}

void Mirvane::on_activate_stop_playback() {
    poster_.post([this] {
        if (!allowed(Command::F10))
            return;
        if (activity() == Activity::Loading)
            cancel_load();
        else
            _stop_playback_action();
    });
}

} // namespace mirvane
