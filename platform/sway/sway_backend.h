// The input back end of a sway (wlroots) Wayland session, for every application, native Wayland
// ones included: playback through the compositor's virtual pointer and keyboard; the hotkeys from
// the evdev devices, as on GNOME. sway tells no program where the pointer is: Record says that it
// cannot record there. The window and the display session stay those of X11, through Xwayland.
#pragma once

#include "engine/input_backend.h"

#include <memory>
#include <string>

namespace mirvane {

// `x11` serves the display session; `display_name` is Xwayland's (empty: DISPLAY).
std::unique_ptr<InputBackend> make_sway_input_backend(std::unique_ptr<InputBackend> x11, std::string display_name);

// Connects to the compositor of WAYLAND_DISPLAY for as long as the synthesizer lives. Throws
// SynthesisError when the compositor or Xwayland cannot be reached.
std::unique_ptr<InputSynthesizer> make_sway_synthesizer(const std::string& display_name);

} // namespace mirvane
