// Which key an evdev key event stands for, as the keyboard layout in force and the modifiers held
// give it: the layout and the lock state of the session's Xwayland (which follows the compositor's),
// and the modifiers from the key events themselves. A keymap that changes while the decoder is
// attached (a layout switched) is followed from the next key on.
#pragma once

#include "engine/keys.h"

#include <array>
#include <optional>
#include <string>

struct _XDisplay;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace mirvane {

// Used by one thread at a time.
class XkbKeyDecoder {
public:
    XkbKeyDecoder() = default;
    ~XkbKeyDecoder();
    XkbKeyDecoder(const XkbKeyDecoder&) = delete;
    XkbKeyDecoder& operator=(const XkbKeyDecoder&) = delete;

    // Reads the keymap and the state of the core keyboard of `display` (Xwayland's), over a
    // connection that stays open until the decoder goes away. Throws HookError when it cannot.
    void attach(const std::string& display_name);
    // Compiles the layout `layout` (xkeyboard-config's, "us" or "fr" say) instead, with nothing held
    // or locked: for a decoder without a display.
    void attach_layout(const std::string& layout);
    // Where Xwayland last saw the pointer, in its root window's pixels (the desktop's).
    std::pair<std::int32_t, std::int32_t> pointer_position() const;

    // A key going down: decoded with the modifiers held before it, then counted in them.
    Key press(unsigned evdev_code);
    // A key held down, repeated by the kernel: the key again when it repeats in the keymap (as the X
    // server repeats it), else nothing (a modifier, say). The state is left as it is.
    std::optional<Key> repeat(unsigned evdev_code);
    // A key going up: what its press decoded, so that a change of modifiers in between does not
    // change it (decoded afresh when the press was not seen).
    Key release(unsigned evdev_code);

private:
    Key decode(unsigned keycode) const;
    bool read_keymap();
    void follow_keymap();

    _XDisplay* display_ = nullptr;
    std::optional<int> xkb_event_base_; // where the display announces keymap changes
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    std::array<std::optional<Key>, 768> pressed_{}; // per evdev code
};

} // namespace mirvane
