// The back end of a platform that has no input back end of its own: the program configures, builds
// and opens its window, and says why recording and playing are not available when they are asked for.
#include "engine/input_backend.h"

namespace mirvane {
namespace {

class UnavailableHook final : public InputHook {
public:
    void start() override {
        throw HookError("la capture globale du clavier et de la souris n'existe pas sur ce système");
    }
    void stop() override {}
};

class UnavailableBackend final : public InputBackend {
public:
    std::unique_ptr<InputHook> create_recording_hook(PointerCallbacks, KeyboardCallbacks,
                                                     HookFailureCallback) override {
        return std::make_unique<UnavailableHook>();
    }
    std::unique_ptr<InputHook> create_keyboard_hook(KeyboardCallbacks) override {
        return std::make_unique<UnavailableHook>();
    }
    std::unique_ptr<InputSynthesizer> create_synthesizer() override {
        throw SynthesisError("la synthèse du clavier et de la souris n'existe pas sur ce système");
    }
};

} // namespace

std::unique_ptr<InputBackend> make_input_backend() {
    return std::make_unique<UnavailableBackend>();
}

} // namespace mirvane
