#include "wayland/wayland_recording_test.h"

#include "platform/x11/x11_backend.h"
#include "scripts/script_file.h"
#include "support/xvfb.h"
#include "x11/test_window.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <linux/input-event-codes.h>

namespace mirvane::test {
namespace {

// A move, unless the pointer is already there.
void add_move(std::vector<std::string>& lines, int x, int y) {
    std::string line = "move " + std::to_string(x) + " " + std::to_string(y);
    auto last_move =
        std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return l.starts_with("move "); });
    if (last_move == lines.rend() || *last_move != line)
        lines.push_back(line);
}

} // namespace

std::vector<std::string> record_lines(const ActionList& actions) {
    std::vector<std::string> lines;
    const Value script = read_json(write_script(actions));
    for (const Value& record : script.as_array()) {
        std::string line;
        for (const auto& [name, value] : record.as_object()) {
            if (name == "delay")
                continue;
            if (!line.empty())
                line += ' ';
            line += value.is_string()    ? value.as_string()
                    : value.is_integer() ? std::to_string(value.as_integer())
                                         : "?";
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> played_on_x11(const ActionList& actions) {
    PrivateXvfb xvfb("1280x720x24");
    TestWindow window(xvfb.display_name(), 0, 0, 1280, 720);
    {
        std::unique_ptr<InputSynthesizer> synthesizer = make_x11_synthesizer(xvfb.display_name());
        SystemClock clock;
        StopFlag stop;
        Player(*synthesizer, clock, stop).play(actions, 1, [](const std::string&) {});
    }
    std::vector<std::string> lines;
    for (const ReceivedEvent& e : window.events()) {
        using Kind = ReceivedEvent::Kind;
        const bool down = e.kind == Kind::ButtonDown || e.kind == Kind::KeyDown;
        switch (e.kind) {
        case Kind::Motion:
            add_move(lines, e.x, e.y);
            break;
        case Kind::ButtonDown:
        case Kind::ButtonUp:
            if (e.button >= 4 && e.button <= 7) {
                if (down)
                    lines.push_back(std::string("wheel ") + (e.button == 4   ? "up"
                                                             : e.button == 5 ? "down"
                                                             : e.button == 6 ? "left"
                                                                             : "right"));
            } else {
                lines.push_back(std::string(down ? "press " : "release ") + (e.button == 1   ? "left"
                                                                             : e.button == 8 ? "x1"
                                                                                             : "?"));
            }
            break;
        case Kind::KeyDown:
        case Kind::KeyUp: {
            const char* name = XKeysymToString(e.keysym);
            lines.push_back(std::string(down ? "press " : "release ") + (name != nullptr ? name : "?") +
                            (down && e.text.size() == 1 && e.text[0] >= 0x20 ? " " + e.text : ""));
            break;
        }
        }
    }
    return lines;
}

std::vector<std::string> wev_lines(const std::vector<WaylandEvent>& events, std::size_t first, double left,
                                   double top) {
    std::vector<std::string> lines;
    for (std::size_t i = first; i < events.size(); ++i) {
        const WaylandEvent& e = events[i];
        const std::string state = e.pressed ? "press " : "release ";
        switch (e.kind) {
        case WaylandEvent::Kind::Motion:
            // To the nearest pixel (GNOME's remote desktop may land a fraction of a pixel off).
            add_move(lines, static_cast<int>(std::lround(e.x + left)), static_cast<int>(std::lround(e.y + top)));
            break;
        case WaylandEvent::Kind::Button:
            lines.push_back(state + (e.code == BTN_LEFT ? "left" : e.code == BTN_SIDE ? "x1" : "?"));
            break;
        case WaylandEvent::Kind::Axis:
            lines.push_back(std::string("wheel ") +
                            (e.code == 0 ? (e.value < 0 ? "up" : "down") : (e.value < 0 ? "left" : "right")));
            break;
        case WaylandEvent::Kind::Key:
            lines.push_back(state + e.keysym +
                            (e.pressed && e.text.size() == 1 && e.text[0] >= 0x20 ? " " + e.text : ""));
            break;
        default:
            break;
        }
    }
    return lines;
}

} // namespace mirvane::test
