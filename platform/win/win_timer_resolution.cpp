#include "platform/win/win_timer_resolution.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <mutex>

namespace mirvane {
namespace {

// Windows 11 may ignore a raised resolution while the process has no visible window (the window
// may well be minimised during a playback) unless the process says it depends on it. Declared
// here for older SDK headers; the call is looked up, since Windows before 8 lacks it.
constexpr int PROCESS_POWER_THROTTLING_INFORMATION_CLASS = 4; // ProcessPowerThrottling
constexpr ULONG POWER_THROTTLING_VERSION = 1;
constexpr ULONG IGNORE_TIMER_RESOLUTION = 0x4;

struct PowerThrottlingState {
    ULONG version;
    ULONG control_mask;
    ULONG state_mask;
};

void keep_timer_resolution_when_hidden() {
    using SetInformation = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto set_information =
        kernel != nullptr
            ? reinterpret_cast<SetInformation>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetProcessInformation")))
            : nullptr;
    if (set_information == nullptr)
        return;
    // Control bit set, state bit clear: the process's resolution requests are always honoured.
    PowerThrottlingState state{POWER_THROTTLING_VERSION, IGNORE_TIMER_RESOLUTION, 0};
    set_information(GetCurrentProcess(), PROCESS_POWER_THROTTLING_INFORMATION_CLASS, &state, sizeof state);
}

} // namespace

RaisedTimerResolution::RaisedTimerResolution() {
    static std::once_flag once;
    std::call_once(once, keep_timer_resolution_when_hidden);
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR)
        return;
    const UINT period = std::max<UINT>(caps.wPeriodMin, 1);
    if (timeBeginPeriod(period) == TIMERR_NOERROR)
        period_ms_ = period;
}

RaisedTimerResolution::~RaisedTimerResolution() {
    if (period_ms_ != 0)
        timeEndPeriod(period_ms_);
}

} // namespace mirvane
