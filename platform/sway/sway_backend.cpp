#include "platform/sway/sway_backend.h"

#include "platform/linux/evdev_devices.h"
#include "platform/linux/evdev_input_hook.h"
#include "platform/linux/xwayland_display_backend.h"

namespace mirvane {
namespace {

// A recording's hook in a sway session: it cannot start.
class RefusedRecordingHook final : public InputHook {
public:
    void start() override {
        throw HookError("l'enregistrement n'est pas possible sous sway : sway ne laisse aucun programme savoir "
                        "où se trouve le pointeur ; la lecture des scripts et les touches F8, F10 et F12 "
                        "fonctionnent");
    }
    void stop() override {}
};

class SwayInputBackend final : public XwaylandDisplayBackend {
public:
    SwayInputBackend(std::unique_ptr<InputBackend> x11, std::string display_name)
        : XwaylandDisplayBackend(std::move(x11)), display_name_(std::move(display_name)),
          devices_(input_devices_folder()) {}

    std::unique_ptr<InputHook> create_recording_hook(PointerCallbacks, KeyboardCallbacks,
                                                     HookFailureCallback) override {
        return std::make_unique<RefusedRecordingHook>();
    }
    std::unique_ptr<InputHook> create_keyboard_hook(KeyboardCallbacks callbacks) override {
        return make_evdev_keyboard_hook(devices_, display_name_, std::move(callbacks));
    }
    std::unique_ptr<InputSynthesizer> create_synthesizer() override { return make_sway_synthesizer(display_name_); }

private:
    std::string display_name_;
    EvdevDevices devices_; // read for the hotkeys
};

} // namespace

std::unique_ptr<InputBackend> make_sway_input_backend(std::unique_ptr<InputBackend> x11, std::string display_name) {
    return std::make_unique<SwayInputBackend>(std::move(x11), std::move(display_name));
}

} // namespace mirvane
