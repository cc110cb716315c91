#include "gnome/wev_client.h"

#include <map>
#include <regex>
#include <sstream>

namespace mirvane::test {

WevClient::WevClient(const e2e::Environment& environment, const std::string& log_path) : log_path_(log_path) {
    // Line-buffered, so that each event is in the log as soon as it is printed.
    process_ =
        std::make_unique<e2e::ChildProcess>(std::vector<std::string>{"stdbuf", "-oL", "wev"}, environment, log_path);
}

bool WevClient::wait_for_focus(std::chrono::milliseconds timeout) const {
    return e2e::wait_until(
        [&] {
            for (const WaylandEvent& e : events())
                if (e.kind == WaylandEvent::Kind::KeyboardEnter)
                    return true;
            return false;
        },
        timeout);
}

std::vector<WaylandEvent> WevClient::events() const {
    // "[14:      wl_pointer] motion: time: 9967966; x, y: 321.000000, 281.000000", and for keys a
    // second line: "                      sym: a            (97), utf8: 'a'".
    static const std::regex head(R"(^\[\s*(\d+):\s*(\w+)\] (\w+): (.*)$)");
    static const std::regex position(R"(x, y: (-?[0-9.]+), (-?[0-9.]+))");
    static const std::regex button(R"(button: (\d+) .*state: (\d))");
    static const std::regex axis(R"(axis: (\d) .*value: (-?[0-9.]+))");
    static const std::regex key(R"(key: (\d+); state: (\d))");
    static const std::regex stamp(R"(time: (\d+))");
    static const std::regex sym(R"(^\s+sym: (\S+)\s+\(\d+\), utf8: '([\s\S]*)'$)");
    // wev asks the seat for a pointer or keyboard each time the seat announces its devices, and
    // every object it holds gets each event: the first object of each interface alone is read.
    std::map<std::string, std::string> first_object;
    bool other_object = false; // the last event line was another object's
    std::vector<WaylandEvent> out;
    std::istringstream lines(log());
    std::string line;
    std::smatch m, d;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, sym)) {
            if (!other_object && !out.empty() && out.back().kind == WaylandEvent::Kind::Key) {
                out.back().keysym = m[1];
                out.back().text = m[2];
            }
            continue;
        }
        if (!std::regex_match(line, m, head))
            continue;
        const std::string object = m[1], interface = m[2], event = m[3], rest = m[4];
        if (first_object.try_emplace(interface, object).first->second != object) {
            other_object = true;
            continue;
        }
        other_object = false;
        WaylandEvent e{};
        if (interface == "wl_pointer" && (event == "enter" || event == "motion") &&
            std::regex_search(rest, d, position)) {
            e.kind = event == "enter" ? WaylandEvent::Kind::PointerEnter : WaylandEvent::Kind::Motion;
            e.x = std::stod(d[1]);
            e.y = std::stod(d[2]);
        } else if (interface == "wl_pointer" && event == "button" && std::regex_search(rest, d, button)) {
            e.kind = WaylandEvent::Kind::Button;
            e.code = static_cast<unsigned>(std::stoul(d[1]));
            e.pressed = d[2] == "1";
        } else if (interface == "wl_pointer" && event == "axis" && std::regex_search(rest, d, axis)) {
            e.kind = WaylandEvent::Kind::Axis;
            e.code = static_cast<unsigned>(std::stoul(d[1]));
            e.value = std::stod(d[2]);
        } else if (interface == "wl_keyboard" && event == "key" && std::regex_search(rest, d, key)) {
            e.kind = WaylandEvent::Kind::Key;
            e.code = static_cast<unsigned>(std::stoul(d[1]));
            e.pressed = d[2] == "1";
        } else if (interface == "wl_keyboard" && event == "enter") {
            e.kind = WaylandEvent::Kind::KeyboardEnter;
        } else {
            continue;
        }
        if (std::regex_search(rest, d, stamp))
            e.time = static_cast<std::uint32_t>(std::stoul(d[1]));
        out.push_back(e);
    }
    return out;
}

// "press a a": the keysym and, on a press, the text typed when it is printable.
std::vector<std::string> key_lines(const std::vector<WaylandEvent>& events) {
    std::vector<std::string> lines;
    for (const WaylandEvent& e : events) {
        if (e.kind != WaylandEvent::Kind::Key)
            continue;
        std::string line = (e.pressed ? "press " : "release ") + e.keysym;
        if (e.pressed && !e.text.empty() && static_cast<unsigned char>(e.text[0]) >= 0x20)
            line += " " + e.text;
        lines.push_back(line);
    }
    return lines;
}

} // namespace mirvane::test
