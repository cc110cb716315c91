// Which key an X key event stands for, as the keyboard layout in force and the modifiers held give it.
#pragma once

#include "engine/keys.h"

#include <array>
#include <cstdint>
#include <optional>

struct _XDisplay; // Xlib's Display, kept opaque here
struct _XkbDesc;  // Xlib's XKB keymap

namespace mirvane {

// The key that a key event with `keysym` records as, where `base_keysym` is what the same key gives
// without modifiers in the same group: the character of `keysym` when it is printable (not a
// control character); otherwise the special key of `keysym` (dead keys included), or failing that
// of `base_keysym` (Ctrl+Alt+F8 is still F8); otherwise `keysym` itself, named by its keysym name
// (Linefeed); a key without a character only when there is no symbol at all.
Key key_from_keysyms(unsigned long keysym, unsigned long base_keysym);

// Decodes the key events of one display with that display's XKB keymap, read again whenever the
// server announces a new keymap. Used by one thread at a time; the display may be shared with
// other threads (Xlib locks it per call).
class X11KeyDecoder {
public:
    X11KeyDecoder() = default;
    ~X11KeyDecoder();
    X11KeyDecoder(const X11KeyDecoder&) = delete;
    X11KeyDecoder& operator=(const X11KeyDecoder&) = delete;

    // Reads the core keyboard's keymap from `display`, which must stay open while the decoder is
    // used, and asks the server for notice of keymap changes. Throws HookError without XKB.
    void attach(_XDisplay* display);

    // A key going down: decoded with `state` (the event's modifiers and keyboard group), and
    // remembered for the release of the same keycode.
    Key press(std::uint8_t keycode, unsigned state);
    // A key going up: what the press of the same keycode decoded, so that a keymap or modifier
    // change in between does not change it; decoded afresh when the press was not seen.
    Key release(std::uint8_t keycode, unsigned state);

private:
    Key decode(std::uint8_t keycode, unsigned state);
    void refresh_if_changed();
    void read_keymap();

    _XDisplay* display_ = nullptr;
    _XkbDesc* keymap_ = nullptr;
    int xkb_event_base_ = 0;
    std::array<std::optional<Key>, 256> pressed_{};
};

} // namespace mirvane
