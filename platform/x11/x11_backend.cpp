#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_connection.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace mirvane {
namespace {

class X11InputBackend final : public InputBackend {
public:
    explicit X11InputBackend(std::string display_name) : display_name_(std::move(display_name)) {}

    // The X server is the hook's one source, and its loss ends the process (watch_display_loss):
    // nothing is left to fail on its own.
    std::unique_ptr<InputHook> create_recording_hook(PointerCallbacks pointer, KeyboardCallbacks keyboard,
                                                     HookFailureCallback) override {
        return make_x11_input_hook(display_name_, std::move(pointer), std::move(keyboard));
    }
    std::unique_ptr<InputHook> create_keyboard_hook(KeyboardCallbacks callbacks) override {
        return make_x11_input_hook(display_name_, {}, std::move(callbacks));
    }
    std::unique_ptr<InputSynthesizer> create_synthesizer() override { return make_x11_synthesizer(display_name_); }

    // The hotkeys and the recorder see X11 clients only: the window must be one of them, whatever
    // platform the environment asks Qt for.
    const char* window_platform() const override { return "xcb"; }
    std::optional<std::string> display_problem() override { return x11_display_problem(); }
    void watch_display_loss() override {
        install_x11_error_handlers();
        // The program always ends with _Exit: exit() comes only from a library giving up (Qt's xcb
        // plugin on a broken connection when its warning is filtered out), and must not run the
        // destructors of objects that other threads still use.
        std::atexit([] { end_after_display_loss(); });
    }
    // Qt's xcb plugin: "The X11 connection broke (error N). Did the X11 server die?" before exit(1),
    // and "The X11 connection broke: <reason> (code N)" from its Xlib I/O error handler.
    bool reports_display_loss(std::string_view toolkit_message) const override {
        return toolkit_message.starts_with("The X11 connection broke");
    }

private:
    std::string display_name_;
};

} // namespace

std::unique_ptr<InputBackend> make_x11_input_backend(std::string display_name) {
    // Hooks and synthesizers use Xlib from threads of their own.
    XInitThreads();
    return std::make_unique<X11InputBackend>(std::move(display_name));
}

} // namespace mirvane
