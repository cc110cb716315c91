// The input back end of a GNOME Wayland session, for every application, native Wayland ones
// included: playback through Mutter's remote desktop; recording and the hotkeys from the evdev
// devices, with the pointer's position from Mutter's screen cast. The window and the display
// session stay those of X11, through Xwayland, whose keymap is the session's.
#pragma once

#include "engine/input_backend.h"
#include "platform/gnome/mutter_remote_desktop.h"

#include <memory>
#include <string>

namespace mirvane {

class EvdevDevices;

// `x11` serves the display session; `display_name` is Xwayland's (empty: DISPLAY), whose
// keymap is the session's.
std::unique_ptr<InputBackend> make_gnome_input_backend(std::unique_ptr<InputBackend> x11, std::string display_name);

// The evdev hook (platform/linux/evdev_input_hook.h) on `devices`, which must outlive the hook,
// and Xwayland's `x_display`; with pointer callbacks, the pointer's moves from the screen cast.
// `on_failure` (may be empty) hears of the screen cast or the devices' reading ending during the
// hook's run.
std::unique_ptr<InputHook> make_gnome_input_hook(EvdevDevices& devices, const std::string& x_display,
                                                 PointerCallbacks pointer, KeyboardCallbacks keyboard,
                                                 HookFailureCallback on_failure);

// Opens a remote desktop session for as long as the synthesizer lives, with at most
// `max_calls_in_flight` input calls out at once (MutterRemoteDesktop). Throws SynthesisError when
// GNOME or Xwayland cannot be reached.
std::unique_ptr<InputSynthesizer> make_gnome_synthesizer(const std::string& display_name,
                                                         std::size_t max_calls_in_flight = MAX_CALLS_IN_FLIGHT);

} // namespace mirvane
