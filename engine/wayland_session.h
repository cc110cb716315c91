// Whether the program runs in a Wayland session, as its environment says: the user's applications
// may then be native Wayland ones, which only a back end that reaches them records and replays.
#pragma once

namespace mirvane {

// WAYLAND_DISPLAY set and not empty, or XDG_SESSION_TYPE=wayland.
bool in_wayland_session();

} // namespace mirvane
