#include "platform/win/win_backend.h"

#include <windows.h>

namespace mirvane {
namespace {

class WinInputBackend final : public InputBackend {
public:
    // The system's low-level hooks have no source that can go away during a recording.
    std::unique_ptr<InputHook> create_recording_hook(PointerCallbacks pointer, KeyboardCallbacks keyboard,
                                                     HookFailureCallback) override {
        return make_win_input_hook(std::move(pointer), std::move(keyboard));
    }
    std::unique_ptr<InputHook> create_keyboard_hook(KeyboardCallbacks callbacks) override {
        return make_win_input_hook({}, std::move(callbacks));
    }
    std::unique_ptr<InputSynthesizer> create_synthesizer() override { return make_win_synthesizer(); }
};

// The per-monitor contexts (v2 from Windows 10 1703 on, the first from 1607), written out for older
// SDK headers.
const auto PER_MONITOR_AWARE_V2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
const auto PER_MONITOR_AWARE = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-3));

} // namespace

void declare_dpi_aware() {
    // Looked up, so that the program still starts on a Windows that lacks the call; there the
    // older per-system awareness is the best there is. The call fails when the awareness is
    // already set (by a manifest): that one stands.
    using SetContext = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto set_context = user32 != nullptr ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(
                                               GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                                         : nullptr;
    if (set_context == nullptr) {
        SetProcessDPIAware();
        return;
    }
    if (!set_context(PER_MONITOR_AWARE_V2) && GetLastError() == ERROR_INVALID_PARAMETER)
        set_context(PER_MONITOR_AWARE);
}

std::unique_ptr<InputBackend> make_win_input_backend() {
    declare_dpi_aware();
    return std::make_unique<WinInputBackend>();
}

std::unique_ptr<InputBackend> make_input_backend() {
    return make_win_input_backend();
}

} // namespace mirvane
