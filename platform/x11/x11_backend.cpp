#include "platform/x11/x11_backend.h"

#include <X11/Xlib.h>

namespace mirvane {
namespace {

class X11InputBackend final : public InputBackend {
public:
    explicit X11InputBackend(std::string display_name) : display_name_(std::move(display_name)) {}

    std::unique_ptr<InputHook> create_recording_hook(PointerCallbacks pointer, KeyboardCallbacks keyboard) override {
        return make_x11_input_hook(display_name_, std::move(pointer), std::move(keyboard));
    }
    std::unique_ptr<InputHook> create_keyboard_hook(KeyboardCallbacks callbacks) override {
        return make_x11_input_hook(display_name_, {}, std::move(callbacks));
    }
    std::unique_ptr<InputSynthesizer> create_synthesizer() override { return make_x11_synthesizer(display_name_); }

private:
    std::string display_name_;
};

} // namespace

std::unique_ptr<InputBackend> make_x11_input_backend(std::string display_name) {
    // Hooks and synthesizers use Xlib from threads of their own.
    XInitThreads();
    return std::make_unique<X11InputBackend>(std::move(display_name));
}

std::unique_ptr<InputBackend> make_input_backend() {
    return make_x11_input_backend("");
}

} // namespace mirvane
