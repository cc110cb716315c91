// The whole program in a private headless GNOME session: it picks GNOME's back end, loads a script
// and plays it into a native Wayland client (wev) with F12, stops it with F10 and lets go of what
// it held, and the remote desktop session that a run opens ends with the run, or with the process.
#include "e2e/processes.h"
#include "e2e/x_probe.h"
#include "gnome/gnome_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <initializer_list>
#include <linux/input-event-codes.h>

namespace mirvane {
namespace {

using namespace std::chrono_literals;
using test::key_lines;
using test::open_remote_desktop_sessions;
using test::WaylandEvent;

class GnomeProgram : public test::GnomeSessionTest {
protected:
    // Presses `keys` in order on the session's keyboard, then releases them in reverse.
    void tap(std::initializer_list<std::uint32_t> keys) {
        for (std::uint32_t key : keys)
            session_->devices().key(key, true);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            session_->devices().key(*it, false);
        session_->devices().flush();
    }

    void click_at(int x, int y) {
        session_->devices().move_to(x, y);
        session_->devices().button(BTN_LEFT, true);
        session_->devices().button(BTN_LEFT, false);
        session_->devices().flush();
    }

    // Clicks near the bottom left-hand corner of the window titled `title` (on Mirvane's status line,
    // below a message box's icon; left of wev's window, which Mutter places in the middle of the
    // screen) until Mutter makes it the active window: a new window
    // does not take the focus from the client the user was in, and one just listed may not be on
    // the screen yet.
    void focus_window(_XDisplay* x, const std::string& title) {
        bool active = e2e::wait_until(
            [&] {
                e2e::XWindowId window = e2e::find_managed_window(x, title);
                if (window == 0)
                    return false;
                if (e2e::active_window(x) == window)
                    return true;
                e2e::Geometry g = e2e::geometry_of(x, window);
                click_at(g.x + 4, g.y + g.height - 4);
                return e2e::wait_until([&] { return e2e::active_window(x) == window; }, 500ms);
            },
            10s);
        ASSERT_TRUE(active) << "the window \"" << title << "\" did not become active";
    }

    bool xdotool(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return e2e::run_program(argv, session_->environment(), 10s);
    }
};

TEST_F(GnomeProgram, PlaysALoadedScriptIntoANativeApplicationAndF10StopsIt) {
    const auto [left, top] = window_origin();
    // A click into wev, two keys, a right click, then Shift held for a minute. (A button held at
    // that point would keep the pointer on wev: the user could not reach Mirvane's window.)
    const std::string script = folder_ + "/script.json";
    std::ofstream(script) << R"([
        {"delay": 0.3, "type": "mouse_move", "x": 600, "y": 300},
        {"delay": 0.05, "type": "mouse_press", "x": 600, "y": 300, "button": "left"},
        {"delay": 0.05, "type": "mouse_release", "x": 600, "y": 300, "button": "left"},
        {"delay": 0.05, "type": "key_press", "key": "o"},
        {"delay": 0.02, "type": "key_release", "key": "o"},
        {"delay": 0.02, "type": "key_press", "key": "k"},
        {"delay": 0.02, "type": "key_release", "key": "k"},
        {"delay": 0.02, "type": "mouse_press", "x": 600, "y": 300, "button": "right"},
        {"delay": 0.02, "type": "mouse_release", "x": 600, "y": 300, "button": "right"},
        {"delay": 0.02, "type": "key_press", "key": "Key.shift"},
        {"delay": 60, "type": "key_release", "key": "Key.shift"}
    ])";

    auto mirvane = std::make_unique<e2e::ChildProcess>(std::vector<std::string>{MIRVANE_PROGRAM},
                                                       session_->environment(), folder_ + "/mirvane.log");
    e2e::XConnection x(session_->x_display());
    // The start-up warning says what works in this session; Return closes it.
    ASSERT_TRUE(e2e::wait_until([&] { return e2e::find_managed_window(x.get(), "Avertissement") != 0; }, 20s))
        << "no start-up warning:\n"
        << e2e::read_file(folder_ + "/mirvane.log");
    ASSERT_NO_FATAL_FAILURE(focus_window(x.get(), "Avertissement"));
    tap({KEY_ENTER});
    ASSERT_TRUE(e2e::wait_until([&] { return e2e::find_managed_window(x.get(), "Avertissement") == 0; }, 10s));

    ASSERT_NO_FATAL_FAILURE(focus_window(x.get(), "Mirvane"));
    tap({KEY_LEFTCTRL, KEY_O});
    const char* title = "Charger un script Mirvane";
    ASSERT_TRUE(e2e::wait_until([&] { return e2e::find_managed_window(x.get(), title) != 0; }, 10s));
    ASSERT_TRUE(xdotool({"type", "--delay", "15", script}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(e2e::wait_until([&] { return e2e::find_managed_window(x.get(), title) == 0; }, 10s));

    const std::size_t before = wev_->events().size();
    auto since_f12 = [&] {
        std::vector<WaylandEvent> events = wev_->events();
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(std::min(before, events.size())));
        return events;
    };
    tap({KEY_F12});
    const std::vector<std::string> typed = {"press o o", "release o", "press k k", "release k", "press Shift_L"};
    EXPECT_TRUE(e2e::wait_until([&] { return key_lines(since_f12()).size() >= typed.size(); }, 10s)) << wev_->log();
    std::vector<WaylandEvent> played = since_f12();
    EXPECT_EQ(key_lines(played), typed);
    std::vector<std::string> buttons;
    for (const WaylandEvent& e : played)
        if (e.kind == WaylandEvent::Kind::Button)
            buttons.push_back((e.pressed ? "press " : "release ") + std::to_string(e.code));
    EXPECT_EQ(buttons, (std::vector<std::string>{"press 272", "release 272", "press 273", "release 273"}));
    auto motion = std::find_if(played.begin(), played.end(),
                               [](const WaylandEvent& e) { return e.kind == WaylandEvent::Kind::Motion; });
    ASSERT_NE(motion, played.end());
    EXPECT_EQ(motion->x + left, 600);
    EXPECT_EQ(motion->y + top, 300);
    EXPECT_EQ(open_remote_desktop_sessions(), 2) << "the session's devices and the run's";

    // The user brings Mirvane forward and presses F10: the run ends, lets go of Shift, and closes
    // its session.
    ASSERT_NO_FATAL_FAILURE(focus_window(x.get(), "Mirvane"));
    tap({KEY_F10});
    EXPECT_TRUE(e2e::wait_until([] { return open_remote_desktop_sessions() == 1; }, 10s))
        << "the run's session is still open";
    EXPECT_TRUE(e2e::wait_until([&] { return e2e::keys_held(x.get()).empty(); }, 5s)) << "a key is still held";

    // A run cut short by the end of the process leaves no session behind either.
    tap({KEY_F12});
    EXPECT_TRUE(e2e::wait_until([] { return open_remote_desktop_sessions() == 2; }, 10s));
    mirvane->send_signal(SIGKILL);
    EXPECT_TRUE(mirvane->wait_for_end(5s));
    EXPECT_TRUE(e2e::wait_until([] { return open_remote_desktop_sessions() == 1; }, 10s))
        << "the killed program's session is still open";
}

} // namespace
} // namespace mirvane
