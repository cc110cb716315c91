// The input facilities the engine needs from the platform. Each back end folder (platform/x11,
// platform/win, platform/none) defines make_input_backend() once; the build picks the folder.
#pragma once

#include "engine/input_hooks.h"
#include "engine/input_synthesizer.h"

#include <memory>

namespace mirvane {

class InputBackend {
public:
    virtual ~InputBackend() = default;
    // Called on the thread that will own the hook (UI or hotkey thread). The hook is created stopped.
    // A recording's hook: pointer and keyboard events as one stream, in the order they happened.
    virtual std::unique_ptr<InputHook> create_recording_hook(PointerCallbacks pointer, KeyboardCallbacks keyboard) = 0;
    // The hotkeys' hook: keyboard events only.
    virtual std::unique_ptr<InputHook> create_keyboard_hook(KeyboardCallbacks callbacks) = 0;
    // Called on the thread that will use it. Throws SynthesisError when synthesis is not available.
    virtual std::unique_ptr<InputSynthesizer> create_synthesizer() = 0;
};

std::unique_ptr<InputBackend> make_input_backend();

} // namespace mirvane
