// Keymap change notices, for connections that keep a copy of the keyboard's keymap.
#pragma once

#include <optional>

struct _XDisplay; // Xlib's Display, kept opaque here

namespace mirvane {

// Asks the server to announce keymap changes on `display`. Returns the XKB event base, or nothing
// when the server has no XKB.
std::optional<int> watch_keymap_changes(_XDisplay* display);

// Reads every event queued on `display`, a connection on which only keymap notices arrive, and
// says whether one of them announced a new keymap.
bool keymap_changed(_XDisplay* display, int xkb_event_base);

} // namespace mirvane
