// Where a keysym is typed on the keyboard in force: its keycode and the modifiers to hold for it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct _XDisplay; // Xlib's Display, kept opaque here
struct _XkbDesc;  // Xlib's XKB keymap

namespace mirvane {

// A key to press and the modifier keys to hold around it.
struct KeyStroke {
    std::uint8_t keycode = 0;
    std::vector<std::uint8_t> modifier_keys; // pressed before the key and released after it
};

// The XKB keymap of the core keyboard of one display, read again whenever the server announces a
// new one, and the keyboard's state (modifiers and group), followed mostly without asking the
// server: from the server's state notices, with the key events this client sent since the state
// was last read applied on top, and a round trip every MAX_UNREPORTED such events. Used by one thread at a time, with
// the display it was attached to; only XKB notices arrive on that connection.
class X11KeyboardMap {
public:
    X11KeyboardMap() = default;
    ~X11KeyboardMap();
    X11KeyboardMap(const X11KeyboardMap&) = delete;
    X11KeyboardMap& operator=(const X11KeyboardMap&) = delete;

    // Reads the keymap of `display`, which stays open while the map is used, and asks the server
    // for notice of keymap changes. Returns false when the server has no XKB.
    bool attach(_XDisplay* display);

    // From now on the keyboard's state is followed from the key events this client sends alone:
    // for keys sent to the same keyboard another way (GNOME's remote desktop), which the server
    // of this display may never see.
    void follow_sent_keys_only() { sent_keys_only_ = true; }

    // Reads the notices that have arrived: the keymap again if the server announced a change, the
    // keyboard's state if it announced one. Does not wait for the server.
    void refresh_if_changed();
    // Reads the keymap again now (after this client changed it).
    void reread();

    // How to type `keysym` with the keyboard's current state (its modifiers and group): a key that
    // gives it as things stand, else a key that gives it with more modifiers held (never a
    // locking one such as Caps Lock). Nothing when no key of the current group has it.
    std::optional<KeyStroke> stroke_for(unsigned long keysym);
    // Whether pressing `stroke` now would act on the server or the session (acts_on_server): what
    // its key gives with the modifiers then held (the keyboard's state, which counts those that
    // this client sent and those that it inherits, and the stroke's own), or, when it is a modifier
    // key, what a key that this client holds down gives once that modifier is added, as the
    // server's autorepeat would press it again (Ctrl+F1 held, then Alt).
    bool press_acts_on_server(const KeyStroke& stroke);
    // What `keycode` gives without modifiers in the first group; NoSymbol when nothing.
    unsigned long keysym_at(std::uint8_t keycode) const { return translate(keycode, 0); }
    // A key that has `keysym` anywhere on it, in any group or level.
    std::optional<std::uint8_t> keycode_for(unsigned long keysym) const;

    // Tells the map that this client has sent a key event for `keycode`, as request `serial` of the
    // connection (NextRequest before sending), so that the state counts it until the state is
    // next read from the server.
    void sent_key(std::uint8_t keycode, bool down, unsigned long serial);

    // Keycodes that have no symbol and no modifier role: free to borrow.
    const std::vector<std::uint8_t>& spare_keycodes() const { return spare_; }

private:
    struct SentKey {
        unsigned long serial;
        std::uint8_t keycode;
        bool down;
        bool unlocks; // a release of a locking key whose press found its modifier locked
    };
    struct ModifierState {
        unsigned base = 0, latched = 0, locked = 0;
        int group = 0;
    };

    // Key events sent before the state is read again from the server.
    static constexpr std::size_t MAX_UNREPORTED = 64;

    void read();
    void read_state();
    ModifierState state_now();
    unsigned long translate(std::uint8_t keycode, unsigned state) const;
    unsigned level_mods(std::uint8_t keycode, int group, int level) const;

    _XDisplay* display_ = nullptr;
    _XkbDesc* keymap_ = nullptr;
    int xkb_event_base_ = 0;
    std::array<std::uint8_t, 8> modifier_key_{}; // per modifier bit: a key that sets it, or 0
    unsigned locking_mods_ = 0;                  // Lock, Num Lock and the like: never added
    std::vector<std::uint8_t> spare_;
    std::array<unsigned, 256> key_mods_{};       // per keycode: the modifier bits it sets (its modmap)
    ModifierState notified_;                     // as of the last state notice (or read)
    std::vector<SentKey> unreported_;            // sent since the last round trip, applied on notified_
    std::array<bool, 256> unlocks_on_release_{}; // per locking keycode pressed: its press found it locked
    std::array<bool, 256> sent_down_{};          // per keycode: this client's last event for it was a press
    bool sent_keys_only_ = false;                // state notices and reads ignored after attach
};

} // namespace mirvane
