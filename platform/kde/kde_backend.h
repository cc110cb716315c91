// The input back end of a KDE Plasma Wayland session, for every application, native Wayland ones
// included: playback through KWin's emulated input server (libei); recording and the hotkeys from
// the evdev devices, as on GNOME, with the pointer's position from a KWin script. The window and
// the display session stay those of X11, through Xwayland, whose keymap is the session's.
#pragma once

#include "engine/input_backend.h"

#include <memory>
#include <string>

namespace mirvane {

class EvdevDevices;

// `x11` serves the display session; `display_name` is Xwayland's (empty: DISPLAY).
std::unique_ptr<InputBackend> make_kde_input_backend(std::unique_ptr<InputBackend> x11, std::string display_name);

// The evdev hook (platform/linux/evdev_input_hook.h) on `devices`, which must outlive the hook,
// and Xwayland's `x_display`; with pointer callbacks, the pointer's moves from a KWin script
// (KwinCursorScript), loaded for as long as the hook runs. `on_failure` (may be empty) hears of
// KWin, the bus or the devices' reading ending during the hook's run.
std::unique_ptr<InputHook> make_kde_input_hook(EvdevDevices& devices, const std::string& x_display,
                                               PointerCallbacks pointer, KeyboardCallbacks keyboard,
                                               HookFailureCallback on_failure);

// Connects to KWin's emulated input server for as long as the synthesizer lives. Throws
// SynthesisError when KWin or Xwayland cannot be reached.
std::unique_ptr<InputSynthesizer> make_kde_synthesizer(const std::string& display_name);

} // namespace mirvane
