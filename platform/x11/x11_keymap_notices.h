// Keymap change notices, for connections that keep a copy of the keyboard's keymap.
#pragma once

#include <functional>
#include <optional>

struct _XDisplay;            // Xlib's Display, kept opaque here
struct _XkbStateNotifyEvent; // XKB's keyboard state notice

namespace mirvane {

// Asks the server to announce keymap changes on `display`. Returns the XKB event base, or nothing
// when the server has no XKB.
std::optional<int> watch_keymap_changes(_XDisplay* display);

// Reads every event queued on `display`, a connection on which only XKB notices arrive, and says
// whether one of them announced a new keymap. Keyboard state notices, where the connection asked
// for them, go to `on_state` in order.
bool keymap_changed(_XDisplay* display, int xkb_event_base,
                    const std::function<void(const _XkbStateNotifyEvent&)>& on_state = {});

} // namespace mirvane
