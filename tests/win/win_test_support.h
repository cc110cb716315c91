// Helpers of the Windows back end's tests: input injected with SendInput as a device would send
// it, and a recording made by the back end's hooks, written as one line per record.
#pragma once

#include "engine/clock.h"
#include "engine/recorder.h"
#include "platform/win/win_backend.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace mirvane::test {

// One record as a line of its members after "delay": "mouse_press 10 20 left", "key_press A",
// "key_release null".
inline std::string describe(const Action& record) {
    std::string line;
    for (const auto& [name, value] : record.to_object()) {
        if (name == "delay")
            continue;
        if (!line.empty())
            line += ' ';
        if (value.is_string())
            line += value.as_string();
        else if (value.is_integer())
            line += std::to_string(value.as_integer());
        else if (value.is_null())
            line += "null";
        else
            line += "?";
    }
    return line;
}

// A recording under way, as the recorder makes it from the back end's hook.
class Recording {
public:
    Recording() : hook_(make_win_input_hook(recorder_.pointer_callbacks(), recorder_.keyboard_callbacks())) {
        recorder_.start(monotonic_now());
        hook_->start();
    }
    ~Recording() { stop(); }

    void stop() {
        recorder_.stop();
        hook_->stop();
    }

    // Waits, for a few seconds at most, until at least `count` records are in.
    std::vector<std::string> lines(std::size_t count) {
        const double give_up = monotonic_now() + 5.0;
        while (recorder_.count() < count && monotonic_now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return lines();
    }

    std::vector<std::string> lines() {
        std::vector<std::string> result;
        auto records = recorder_.snapshot();
        for (const Action& record : *records)
            result.push_back(describe(record));
        return result;
    }

    std::vector<double> delays() {
        std::vector<double> result;
        auto records = recorder_.snapshot();
        for (const Action& record : *records)
            result.push_back(record.compact().delay);
        return result;
    }

private:
    Recorder recorder_;
    std::unique_ptr<InputHook> hook_;
};

// Raw events, as a device or another program would inject them.
inline INPUT move_event(int x, int y) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    input.mi.dx = static_cast<LONG>(
        (static_cast<long long>(x - GetSystemMetrics(SM_XVIRTUALSCREEN)) * 65536 + width - 1) / width);
    input.mi.dy = static_cast<LONG>(
        (static_cast<long long>(y - GetSystemMetrics(SM_YVIRTUALSCREEN)) * 65536 + height - 1) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    return input;
}

inline INPUT mouse_event_of(DWORD flags, int data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = static_cast<DWORD>(data);
    return input;
}

inline INPUT key_event(WORD vk, bool up, DWORD flags = 0, WORD scan = 0) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = scan != 0 ? scan : static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags | (up ? KEYEVENTF_KEYUP : 0);
    return input;
}

inline INPUT unicode_event(WORD unit, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = unit;
    input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    return input;
}

inline void inject(std::vector<INPUT> inputs) {
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

} // namespace mirvane::test
