#include "platform/gnome/gnome_backend.h"

#include "platform/gnome/mutter_cursor_stream.h"
#include "platform/gnome/mutter_remote_desktop.h"
#include "platform/linux/evdev_devices.h"
#include "platform/linux/evdev_input_hook.h"
#include "platform/linux/xwayland_display_backend.h"

namespace mirvane {
namespace {

class GnomeInputBackend final : public XwaylandDisplayBackend {
public:
    GnomeInputBackend(std::unique_ptr<InputBackend> x11, std::string display_name)
        : XwaylandDisplayBackend(std::move(x11)), display_name_(std::move(display_name)),
          devices_(input_devices_folder()) {}

    std::unique_ptr<InputHook> create_recording_hook(PointerCallbacks pointer, KeyboardCallbacks keyboard,
                                                     HookFailureCallback on_failure) override {
        return make_gnome_input_hook(devices_, display_name_, std::move(pointer), std::move(keyboard),
                                     std::move(on_failure));
    }
    std::unique_ptr<InputHook> create_keyboard_hook(KeyboardCallbacks callbacks) override {
        return make_evdev_keyboard_hook(devices_, display_name_, std::move(callbacks));
    }
    std::unique_ptr<InputSynthesizer> create_synthesizer() override { return make_gnome_synthesizer(display_name_); }

private:
    std::string display_name_;
    EvdevDevices devices_; // read once for the hotkeys and a recording alike
};

} // namespace

std::unique_ptr<InputHook> make_gnome_input_hook(EvdevDevices& devices, const std::string& x_display,
                                                 PointerCallbacks pointer, KeyboardCallbacks keyboard,
                                                 HookFailureCallback on_failure) {
    const PointerTracking screen_cast{
        [](PointerPositionSource::PositionCallback on_position, PointerPositionSource::FailureCallback on_failure) {
            return std::make_unique<MutterCursorStream>(std::move(on_position), std::move(on_failure));
        },
        "GNOME"};
    return make_evdev_input_hook(devices, x_display, std::move(pointer), std::move(keyboard), std::move(on_failure),
                                 screen_cast);
}

std::unique_ptr<InputBackend> make_gnome_input_backend(std::unique_ptr<InputBackend> x11, std::string display_name) {
    return std::make_unique<GnomeInputBackend>(std::move(x11), std::move(display_name));
}

} // namespace mirvane
