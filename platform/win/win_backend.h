// The Windows input back end: low-level hooks (WH_MOUSE_LL, WH_KEYBOARD_LL) for the global hooks,
// SendInput for synthesis. Positions are physical pixels of the virtual desktop: the back end
// declares the process per-monitor DPI aware when it is made.
#pragma once

#include "engine/input_backend.h"

#include <memory>

namespace mirvane {

std::unique_ptr<InputBackend> make_win_input_backend();

// Observes the events of the callbacks that are set, with one low-level hook per device, both on
// one thread of their own that start() starts and stop() ends: calls come in the order the input
// happened.
std::unique_ptr<InputHook> make_win_input_hook(PointerCallbacks pointer, KeyboardCallbacks keyboard);

// For one playback run: while it exists the system timer runs at its finest resolution, so that
// the run's waits end on time (the default tick is 15.6 ms).
std::unique_ptr<InputSynthesizer> make_win_synthesizer();

// Makes the process per-monitor DPI aware, unless it already has an awareness of its own (set by a
// manifest, or by the toolkit). Positions of hooks and synthesizer are then physical pixels.
void declare_dpi_aware();

} // namespace mirvane
