// The input back end of a GNOME Wayland session: playback through Mutter's remote desktop, into
// every application; the hooks and the display session stay those of X11, through Xwayland.
#pragma once

#include "engine/input_backend.h"

#include <memory>
#include <string>

namespace mirvane {

// `x11` serves everything but synthesis; `display_name` is Xwayland's (empty: DISPLAY), whose
// keymap is the session's.
std::unique_ptr<InputBackend> make_gnome_input_backend(std::unique_ptr<InputBackend> x11, std::string display_name);

// Opens a remote desktop session for as long as the synthesizer lives. Throws SynthesisError
// when GNOME or Xwayland cannot be reached.
std::unique_ptr<InputSynthesizer> make_gnome_synthesizer(const std::string& display_name);

} // namespace mirvane
