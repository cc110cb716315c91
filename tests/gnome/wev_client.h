// wev, a native Wayland client that prints every event it receives, read back as a list. Its
// window is 640 x 480, placed by Mutter; pointer positions are relative to it.
#pragma once

#include "e2e/processes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mirvane::test {

struct WaylandEvent {
    enum class Kind { PointerEnter, Motion, Button, Axis, Key, KeyboardEnter };
    Kind kind = Kind::Motion;
    double x = 0, y = 0;  // PointerEnter, Motion: surface position
    unsigned code = 0;    // Button: Linux button code; Key: X keycode; Axis: 0 vertical, 1 horizontal
    bool pressed = false; // Button, Key
    double value = 0;     // Axis: negative up or left
    std::string keysym;   // Key: the keysym's name
    std::string text;     // Key: the text it types ("" on release)
    // Motion, Button, Axis, Key: the event's time as Mutter stamped it, in milliseconds of the
    // monotonic clock (CLOCK_MONOTONIC), cut to 32 bits.
    std::uint32_t time = 0;
};

// The key events as lines "press <keysym> <text>" (the text of a press, when printable) and
// "release <keysym>".
std::vector<std::string> key_lines(const std::vector<WaylandEvent>& events);

class WevClient {
public:
    // Starts wev in the session of `environment`; its output goes to `log_path`.
    WevClient(const e2e::Environment& environment, const std::string& log_path);

    // Waits until the window has the keyboard's focus; false after `timeout`.
    bool wait_for_focus(std::chrono::milliseconds timeout) const;
    std::vector<WaylandEvent> events() const;
    std::string log() const { return e2e::read_file(log_path_); }

private:
    std::string log_path_;
    std::unique_ptr<e2e::ChildProcess> process_;
};

} // namespace mirvane::test
