// The input back end of a KDE Plasma Wayland session, for every application, native Wayland ones
// included: playback through KWin's emulated input server (libei); the hotkeys from the evdev
// devices, as on GNOME. Recording is not available there yet: Record says so. The window and the
// display session stay those of X11, through Xwayland, whose keymap is the session's.
#pragma once

#include "engine/input_backend.h"

#include <memory>
#include <string>

namespace mirvane {

// `x11` serves the display session; `display_name` is Xwayland's (empty: DISPLAY).
std::unique_ptr<InputBackend> make_kde_input_backend(std::unique_ptr<InputBackend> x11, std::string display_name);

// Connects to KWin's emulated input server for as long as the synthesizer lives. Throws
// SynthesisError when KWin or Xwayland cannot be reached.
std::unique_ptr<InputSynthesizer> make_kde_synthesizer(const std::string& display_name);

} // namespace mirvane
