// Pressing the keys of a script on a Wayland compositor that takes key codes (Linux key codes, as
// evdev numbers them) from its clients: each key goes to the key code that types it in the layout
// in force, with the modifiers it needs held around its press, as on X11. The layout is the
// session's Xwayland server's, which is the compositor's own; the compositor may never tell
// Xwayland of these keys, so the keyboard's state is followed from the keys sent here alone.
#pragma once

#include "engine/keys.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace mirvane {

class X11KeyboardMap;

class XwaylandKeyPresser {
public:
    // Sends one key event to the compositor: a Linux key code, pressed or released.
    using SendKey = std::function<void(std::uint32_t keycode, bool down)>;
    // Where the client chooses the keyboard's keymap: for a symbol that the layout lacks, the Linux
    // key code of a key of the keymap's own that now types `keysym` without modifiers; nothing for
    // a symbol that the layout has. Asked first, so that the symbols it gives keys to never go to
    // a key that the layout, read again from Xwayland, may hold from an earlier keymap of its own.
    using AddKey = std::function<std::optional<std::uint32_t>(std::uint32_t keysym)>;

    // Opens `display_name` (empty: DISPLAY) for its keymap. Throws SynthesisError with a French
    // reason when Xwayland cannot be reached or has no XKB.
    XwaylandKeyPresser(const std::string& display_name, SendKey send, AddKey add_key = {});
    ~XwaylandKeyPresser();
    XwaylandKeyPresser(const XwaylandKeyPresser&) = delete;
    XwaylandKeyPresser& operator=(const XwaylandKeyPresser&) = delete;

    // InputSynthesizer::key(): throws RefusedKeyError for a press that would act on the session,
    // SynthesisError for a key that the layout lacks and that `add_key` does not give. A release goes to the key that
    // the press went to.
    void key(const Key& key, bool down);
    // InputSynthesizer::same_key().
    bool same_key(const Key& a, const Key& b);

private:
    struct HeldKey {
        Key key;
        std::uint8_t keycode; // an X keycode
    };

    void send_key(std::uint8_t keycode, bool down);
    void press(const Key& key, unsigned long keysym);
    void release(const Key& key, unsigned long keysym);
    std::optional<std::uint8_t> held_or_found(const Key& key);

    SendKey send_;
    AddKey add_key_;
    _XDisplay* xwayland_ = nullptr; // the keymap's connection
    std::unique_ptr<X11KeyboardMap> keymap_;
    std::vector<HeldKey> held_; // keys pressed here and not released
};

} // namespace mirvane
