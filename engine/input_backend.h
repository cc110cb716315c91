// The input facilities the engine needs from the platform. make_input_backend() is defined once
// per platform (platform/linux: X11, GNOME's or KDE Plasma's Wayland session, chosen at run time;
// platform/win; platform/none); the build picks the folder.
#pragma once

#include "engine/input_hooks.h"
#include "engine/input_synthesizer.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane {

class InputBackend {
public:
    virtual ~InputBackend() = default;
    // Called on the thread that will own the hook (UI or hotkey thread). The hook is created stopped.
    // A recording's hook: pointer and keyboard events as one stream, in the order they happened;
    // `on_failure` hears of a source that went away during the recording.
    virtual std::unique_ptr<InputHook> create_recording_hook(PointerCallbacks pointer, KeyboardCallbacks keyboard,
                                                             HookFailureCallback on_failure) = 0;
    // The hotkeys' hook: keyboard events only.
    virtual std::unique_ptr<InputHook> create_keyboard_hook(KeyboardCallbacks callbacks) = 0;
    // Called on the thread that will use it. Throws SynthesisError when synthesis is not available.
    virtual std::unique_ptr<InputSynthesizer> create_synthesizer() = 0;
    // Whether recording and playback reach the native applications of a Wayland session too, not
    // only those of its X11 server (Xwayland).
    virtual bool reaches_wayland_applications() const { return false; }

    // The display session, for the program as a whole; main thread. A back end without a display
    // of its own keeps these defaults.
    // Before the window exists: the toolkit platform that the window must use so that the back end
    // sees it (nullptr: the toolkit's own choice).
    virtual const char* window_platform() const { return nullptr; }
    // Before the window exists: one line for standard error when the back end's display cannot be
    // used, or nothing.
    virtual std::optional<std::string> display_problem() { return std::nullopt; }
    // Once the toolkit has started: any later loss of the display, seen on any connection, ends the
    // process through exit_at_once(1) (engine/exit_path.h).
    virtual void watch_display_loss() {}
    // Whether a message of the toolkit says that the window's own connection to the display broke
    // (the toolkit ends the process right after): then the caller takes the same way out.
    virtual bool reports_display_loss(std::string_view /*toolkit_message*/) const { return false; }
};

std::unique_ptr<InputBackend> make_input_backend();

} // namespace mirvane
