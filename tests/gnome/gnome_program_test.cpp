// The whole program in a private headless GNOME session, with fake keyboards and mice (evdev nodes
// served by FUSE) for its hotkeys and recordings: F8 records from the devices, F12 plays into a
// native Wayland client (wev), F10 stops a run and it lets go of what it held, and the remote
// desktop session that a run opens ends with the run, or with the process. Without access to the
// devices, Record says why.
#include "e2e/processes.h"
#include "e2e/x_probe.h"
#include "gnome/gnome_test.h"
#include "support/fake_input_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <linux/input-event-codes.h>
#include <thread>

namespace mirvane {
namespace {

using namespace std::chrono_literals;
using test::key_lines;
using test::open_remote_desktop_sessions;
using test::WaylandEvent;

// Mirvane's colours, as the X11 end-to-end tests read them.
constexpr std::uint32_t BUTTON_BG = 0x3C3C3C;
constexpr std::uint32_t DISABLED_BUTTON_BG = 0x303030;

class GnomeProgram : public test::GnomeSessionTest {
protected:
    void SetUp() override {
        test::GnomeSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        try {
            devices_ = std::make_unique<test::FakeInputDevices>();
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no fake input devices here: " << e.what();
        }
        keyboard_ = devices_->add_keyboard("fake keyboard");
        mouse_ = devices_->add_mouse("fake mouse");
    }
    void TearDown() override {
        mirvane_.reset();
        x_.reset();
        devices_.reset();
        test::GnomeSessionTest::TearDown();
    }

    // Starts Mirvane on the session, reading the fake devices, and waits for its window.
    void start_mirvane() {
        e2e::Environment environment = session_->environment();
        environment.push_back("MIRVANE_INPUT_DEVICES=" + devices_->folder());
        mirvane_ = std::make_unique<e2e::ChildProcess>(std::vector<std::string>{MIRVANE_PROGRAM}, environment,
                                                       folder_ + "/mirvane.log");
        x_ = std::make_unique<e2e::XConnection>(session_->x_display());
        e2e::XWindowId window = 0;
        ASSERT_TRUE(e2e::wait_until([&] { return (window = e2e::find_managed_window(x(), "Mirvane")) != 0; }, 20s))
            << "no window:\n"
            << e2e::read_file(folder_ + "/mirvane.log");
        // Mutter places a new window as it sees fit (GNOME 48 in the middle of the screen, over
        // wev's window): Mirvane's goes to the top left-hand corner, clear of the points in wev's
        // window that the tests click (Mutter puts wev's window in the middle of the screen).
        ASSERT_TRUE(xdotool({"windowmove", std::to_string(window), "0", "0"}));
        ASSERT_TRUE(e2e::wait_until(
            [&] {
                e2e::Geometry g = e2e::geometry_of(x(), window);
                return g.width > 0 && g.x + g.width < 400 && g.y + g.height < 400;
            },
            10s))
            << "Mutter did not move Mirvane's window to the top left-hand corner";
    }
    _XDisplay* x() const { return x_->get(); }

    // A tap on the fake keyboard, as the user's.
    void hotkey(unsigned code) {
        devices_->key(keyboard_, code, 1);
        devices_->key(keyboard_, code, 0);
    }

    // Presses F12 until a run has opened its remote desktop session: a press while the script still
    // loads, in the background, is ignored, and one while a run plays too.
    bool start_playback_with_f12() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            hotkey(KEY_F12);
            if (e2e::wait_until([] { return open_remote_desktop_sessions() == 2; }, 1s))
                return true;
        }
        return false;
    }

    // F8 starts a recording and F8 stops it: the hotkeys are live, and the program's own start-up
    // is over.
    void record_once() {
        ASSERT_TRUE(devices_->wait_for_waiting_reader(keyboard_, 10s));
        bool recording = false;
        // An F8 that comes before the hotkeys read the keyboard is not seen: F8 again.
        for (int attempt = 0; attempt < 3 && !recording; ++attempt) {
            hotkey(KEY_F8);
            recording = wait_for_recording();
        }
        ASSERT_TRUE(recording) << "F8 started no recording: " << describe_window();
        hotkey(KEY_F8);
        ASSERT_TRUE(wait_for_controls(false)) << "F8 did not stop the recording: " << describe_window();
    }

    // Recording or playing: a disabled button is drawn in DISABLED_BUTTON_BG. Idle: none is.
    bool wait_for_controls(bool busy) {
        return e2e::wait_until(
            [&] {
                e2e::XWindowId window = e2e::find_managed_window(x(), "Mirvane");
                return window != 0 &&
                       (e2e::take_window_screenshot(x(), window).count(DISABLED_BUTTON_BG) >= 400) == busy;
            },
            10s);
    }

    // Held controls, and whether the status line shows the 🔴 of a recording (about 100 pixels of
    // red) or the ⏳ of a start (about 10). Idle, the red is the Record button's, with the controls
    // free.
    bool wait_for_held_controls(bool recording) {
        return e2e::wait_until(
            [&] {
                e2e::XWindowId window = e2e::find_managed_window(x(), "Mirvane");
                if (window == 0)
                    return false;
                const e2e::Screenshot shot = e2e::take_window_screenshot(x(), window);
                return shot.count(DISABLED_BUTTON_BG) >= 400 && (shot.red_pixels() >= 40) == recording;
            },
            10s);
    }
    bool wait_for_recording() { return wait_for_held_controls(true); }
    bool wait_for_starting() { return wait_for_held_controls(false); }

    std::string describe_window() {
        e2e::XWindowId window = e2e::find_managed_window(x(), "Mirvane");
        e2e::Screenshot shot = e2e::take_window_screenshot(x(), window);
        char text[200];
        std::snprintf(text, sizeof text, "%dx%d most common %06x, busy %zu, buttons %zu, red %zu", shot.width,
                      shot.height, shot.most_common(), shot.count(DISABLED_BUTTON_BG), shot.count(BUTTON_BG),
                      shot.red_pixels());
        return text;
    }

    // wev's events from `first` on.
    std::vector<WaylandEvent> events_since(std::size_t first) const {
        std::vector<WaylandEvent> events = wev_->events();
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(std::min(first, events.size())));
        return events;
    }

    void load_script(const std::string& path) {
        ASSERT_NO_FATAL_FAILURE(focus_window(x(), "Mirvane"));
        tap({KEY_LEFTCTRL, KEY_O});
        const char* title = "Charger un script Mirvane";
        ASSERT_TRUE(e2e::wait_until([&] { return e2e::find_managed_window(x(), title) != 0; }, 10s));
        // Mutter lists the dialog a moment before it gives it the keyboard: keys typed then would
        // go to the window behind it.
        ASSERT_NO_FATAL_FAILURE(focus_window(x(), title));
        ASSERT_TRUE(xdotool({"type", "--delay", "15", path}));
        ASSERT_TRUE(xdotool({"key", "Return"}));
        ASSERT_TRUE(e2e::wait_until([&] { return e2e::find_managed_window(x(), title) == 0; }, 10s));
    }

    std::unique_ptr<test::FakeInputDevices> devices_;
    int keyboard_ = -1, mouse_ = -1;
    std::unique_ptr<e2e::ChildProcess> mirvane_;
    std::unique_ptr<e2e::XConnection> x_;

    // Presses `keys` in order on the session's own keyboard (GNOME's, which applications see; the
    // fake devices only reach Mirvane), then releases them in reverse.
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
    // screen) until Mutter makes it the active window: a new window does not take the focus from
    // the client the user was in, and one just listed may not be on the screen yet.
    void focus_window(_XDisplay* x, const std::string& title) {
        bool active = e2e::wait_until(
            [&] {
                e2e::XWindowId window = e2e::find_managed_window(x, title);
                if (window == 0)
                    return false;
                // Active, and holding the keyboard: Mutter marks a window active a moment before
                // Xwayland sends it the keys.
                auto focused = [&] { return e2e::active_window(x) == window && e2e::has_input_focus(x, window); };
                if (e2e::wait_until(focused, 500ms))
                    return true;
                e2e::Geometry g = e2e::geometry_of(x, window);
                click_at(g.x + 4, g.y + g.height - 4);
                return e2e::wait_until(focused, 500ms);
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

std::vector<std::string> button_lines(const std::vector<WaylandEvent>& events) {
    std::vector<std::string> buttons;
    for (const WaylandEvent& e : events)
        if (e.kind == WaylandEvent::Kind::Button)
            buttons.push_back((e.pressed ? "press " : "release ") + std::to_string(e.code));
    return buttons;
}

TEST_F(GnomeProgram, F8RecordsFromTheDevicesAndF12PlaysTheRecordingIntoANativeApplication) {
    const auto [left, top] = window_origin(); // wev's window has settled
    session_->devices().move_to(600, 300);
    session_->devices().flush();
    ASSERT_NO_FATAL_FAILURE(start_mirvane());

    // Once the hotkeys read the keyboard (a device gives a reader what comes after it opened it).
    ASSERT_TRUE(devices_->wait_for_waiting_reader(keyboard_, 10s));
    hotkey(KEY_F8);
    ASSERT_TRUE(wait_for_recording()) << "F8 started no recording: " << describe_window();
    // A click where the pointer is, then "ok" and a right click.
    devices_->key(mouse_, BTN_LEFT, 1);
    devices_->key(mouse_, BTN_LEFT, 0);
    for (unsigned code : {KEY_O, KEY_K}) {
        devices_->key(keyboard_, code, 1);
        devices_->key(keyboard_, code, 0);
    }
    devices_->key(mouse_, BTN_RIGHT, 1);
    devices_->key(mouse_, BTN_RIGHT, 0);
    hotkey(KEY_F8);
    ASSERT_TRUE(wait_for_controls(false)) << "F8 did not stop the recording";
    EXPECT_EQ(test::open_screen_cast_sessions(), 1) << "the recording's screen cast outlived it";

    // The devices' input reached Mirvane only: wev sees it when the recording plays.
    const std::size_t before = wev_->events().size();
    hotkey(KEY_F12);
    EXPECT_TRUE(e2e::wait_until([&] { return button_lines(events_since(before)).size() >= 4; }, 10s)) << wev_->log();
    ASSERT_TRUE(wait_for_controls(false));
    std::vector<WaylandEvent> played = events_since(before);
    EXPECT_EQ(button_lines(played), (std::vector<std::string>{"press 272", "release 272", "press 273", "release 273"}));
    EXPECT_EQ(key_lines(played), (std::vector<std::string>{"press o o", "release o", "press k k", "release k"}));
    for (const WaylandEvent& e : played)
        if (e.kind == WaylandEvent::Kind::Motion &&
            (std::abs(e.x + left - 600) > test::MOVE_TOLERANCE || std::abs(e.y + top - 300) > test::MOVE_TOLERANCE))
            ADD_FAILURE() << "the pointer moved during the playback, to " << e.x + left << ", " << e.y + top;
}

TEST_F(GnomeProgram, F10StopsAPlaybackFromAnyApplicationAndItLetsGoOfWhatItHeld) {
    const auto [left, top] = window_origin();
    // A click into wev, two keys, then Shift held for a minute.
    const std::string script = folder_ + "/script.json";
    std::ofstream(script) << R"([
        {"delay": 0.3, "type": "mouse_move", "x": 600, "y": 300},
        {"delay": 0.05, "type": "mouse_press", "x": 600, "y": 300, "button": "left"},
        {"delay": 0.05, "type": "mouse_release", "x": 600, "y": 300, "button": "left"},
        {"delay": 0.05, "type": "key_press", "key": "o"},
        {"delay": 0.02, "type": "key_release", "key": "o"},
        {"delay": 0.02, "type": "key_press", "key": "Key.shift"},
        {"delay": 60, "type": "key_release", "key": "Key.shift"}
    ])";
    ASSERT_NO_FATAL_FAILURE(start_mirvane());
    ASSERT_NO_FATAL_FAILURE(load_script(script));

    const std::size_t before = wev_->events().size();
    ASSERT_TRUE(start_playback_with_f12());
    const std::vector<std::string> typed = {"press o o", "release o", "press Shift_L"};
    EXPECT_TRUE(e2e::wait_until([&] { return key_lines(events_since(before)).size() >= typed.size(); }, 10s))
        << wev_->log();
    std::vector<WaylandEvent> played = events_since(before);
    EXPECT_EQ(key_lines(played), typed);
    auto motion = std::find_if(played.begin(), played.end(),
                               [](const WaylandEvent& e) { return e.kind == WaylandEvent::Kind::Motion; });
    ASSERT_NE(motion, played.end());
    EXPECT_NEAR(motion->x + left, 600, test::MOVE_TOLERANCE);
    EXPECT_NEAR(motion->y + top, 300, test::MOVE_TOLERANCE);
    EXPECT_EQ(open_remote_desktop_sessions(), 2) << "the session's devices and the run's";

    // wev has the focus: F10 on the keyboard stops the run, which lets go of Shift and closes its
    // session.
    hotkey(KEY_F10);
    EXPECT_TRUE(e2e::wait_until([&] { return key_lines(events_since(before)).size() == typed.size() + 1; }, 10s));
    EXPECT_EQ(key_lines(events_since(before)).back(), "release Shift_L");
    EXPECT_TRUE(e2e::wait_until([] { return open_remote_desktop_sessions() == 1; }, 10s))
        << "the run's session is still open";

    // A run cut short by the end of the process leaves no session behind either.
    EXPECT_TRUE(start_playback_with_f12());
    mirvane_->send_signal(SIGKILL);
    EXPECT_TRUE(mirvane_->wait_for_end(5s));
    EXPECT_TRUE(e2e::wait_until([] { return open_remote_desktop_sessions() == 1; }, 10s))
        << "the killed program's session is still open";
}

TEST_F(GnomeProgram, TheOffScreenWarningOpensAsTheRunStartsAndOneF12PlaysOnce) {
    window_origin();
    // A click into wev, two keys, then a move beyond the screen's right edge a second later.
    const std::string script = folder_ + "/beyond.json";
    std::ofstream(script) << R"([
        {"delay": 0.3, "type": "mouse_move", "x": 600, "y": 300},
        {"delay": 0.05, "type": "mouse_press", "x": 600, "y": 300, "button": "left"},
        {"delay": 0.05, "type": "mouse_release", "x": 600, "y": 300, "button": "left"},
        {"delay": 0.3, "type": "key_press", "key": "a"},
        {"delay": 0.02, "type": "key_release", "key": "a"},
        {"delay": 0.02, "type": "key_press", "key": "b"},
        {"delay": 0.02, "type": "key_release", "key": "b"},
        {"delay": 1.0, "type": "mouse_move", "x": 20000, "y": 300}
    ])";
    ASSERT_NO_FATAL_FAILURE(start_mirvane());
    ASSERT_NO_FATAL_FAILURE(load_script(script));

    const std::size_t before = wev_->events().size();
    ASSERT_TRUE(start_playback_with_f12());
    ASSERT_TRUE(e2e::wait_until([&] { return e2e::find_managed_window(x(), "Avertissement") != 0; }, 10s))
        << "no warning";
    const std::vector<std::string> typed = {"press a a", "release a", "press b b", "release b"};
    EXPECT_TRUE(e2e::wait_until([&] { return key_lines(events_since(before)).size() >= typed.size(); }, 10s))
        << "the run did not type into wev while the warning was open: " << wev_->log();
    // Again during the run's last pause, then OK on the warning.
    hotkey(KEY_F12);
    ASSERT_NO_FATAL_FAILURE(focus_window(x(), "Avertissement"));
    tap({KEY_ENTER});
    ASSERT_TRUE(e2e::wait_until([&] { return e2e::find_managed_window(x(), "Avertissement") == 0; }, 10s));
    ASSERT_TRUE(wait_for_controls(false)) << "the run did not end";
    EXPECT_TRUE(e2e::wait_until([] { return open_remote_desktop_sessions() == 1; }, 10s))
        << "the run's session is still open";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(open_remote_desktop_sessions(), 1) << "another run started";
    EXPECT_EQ(key_lines(events_since(before)), typed);
}

// With Mutter stopped, a recording's start waits for it off the UI thread (a second at most, for
// the first D-Bus reply): the window shows the start (Xwayland draws it without Mutter) and a
// second F8 calls it off, so that no error box comes once Mutter goes on; and SIGTERM during a
// start ends the program. Mutter goes on however the test ends.
TEST_F(GnomeProgram, WithMutterStoppedTheWindowShowsTheStartAndF8OrSigtermEndIt) {
    ASSERT_NO_FATAL_FAILURE(start_mirvane());
    ASSERT_NO_FATAL_FAILURE(record_once());
    const pid_t mutter = session_->mutter_pid();
    const e2e::ResumedAtEnd resume{mutter};

    ASSERT_EQ(kill(mutter, SIGSTOP), 0);
    hotkey(KEY_F8);
    ASSERT_TRUE(wait_for_starting()) << "the window did not show the start: " << describe_window();
    hotkey(KEY_F8);
    ASSERT_TRUE(wait_for_controls(false)) << "F8 during the start left the controls held: " << describe_window();
    // Mutter goes on: a recording starts and stops, and by then a box of the start called off
    // would be on the screen.
    ASSERT_EQ(kill(mutter, SIGCONT), 0);
    ASSERT_NO_FATAL_FAILURE(record_once());
    EXPECT_EQ(e2e::find_managed_window(x(), "Erreur"), 0u) << "the start called off said it failed";

    ASSERT_EQ(kill(mutter, SIGSTOP), 0);
    hotkey(KEY_F8);
    ASSERT_TRUE(wait_for_starting()) << describe_window();
    const auto signalled = std::chrono::steady_clock::now();
    mirvane_->send_signal(SIGTERM);
    const std::optional<int> ended = mirvane_->wait_for_end(5s);
    const double took_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - signalled).count();
    ASSERT_TRUE(ended.has_value()) << "SIGTERM during the start did not end the program";
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << "wait status " << *ended;
    std::printf("SIGTERM during the start to the end of the program, Mutter stopped: %.1f ms\n", took_ms);
}

// With PipeWire stopped, a recording's start waits for the screen cast's stream while Mutter runs
// on: Ctrl+Q in the window ends the program during the start. Had the start ended first, its
// error box would hold the keyboard and Ctrl+Q would not reach the window.
TEST_F(GnomeProgram, CtrlQDuringAStartThatWaitsForPipeWireEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(start_mirvane());
    ASSERT_NO_FATAL_FAILURE(record_once());
    ASSERT_NO_FATAL_FAILURE(focus_window(x(), "Mirvane"));
    const pid_t pipewire = session_->pipewire_pid();
    const e2e::ResumedAtEnd resume{pipewire};
    ASSERT_EQ(kill(pipewire, SIGSTOP), 0);

    hotkey(KEY_F8);
    ASSERT_TRUE(wait_for_starting()) << "the window did not show the start: " << describe_window();
    const auto pressed = std::chrono::steady_clock::now();
    tap({KEY_LEFTCTRL, KEY_Q});
    const std::optional<int> ended = mirvane_->wait_for_end(5s);
    const double took_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed).count();
    ASSERT_TRUE(ended.has_value()) << "Ctrl+Q during the start did not end the program: " << describe_window();
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << "wait status " << *ended;
    std::printf("Ctrl+Q during the start to the end of the program, PipeWire stopped: %.1f ms\n", took_ms);
}

TEST_F(GnomeProgram, WithoutAccessToTheDevicesRecordSaysWhyAndPlaybackStillWorks) {
    devices_->deny_access(keyboard_);
    devices_->deny_access(mouse_);
    const std::string script = folder_ + "/script.json";
    std::ofstream(script) << R"([
        {"delay": 0.1, "type": "mouse_move", "x": 600, "y": 300},
        {"delay": 0.05, "type": "mouse_press", "x": 600, "y": 300, "button": "left"},
        {"delay": 0.05, "type": "mouse_release", "x": 600, "y": 300, "button": "left"},
        {"delay": 0.05, "type": "key_press", "key": "z"},
        {"delay": 0.02, "type": "key_release", "key": "z"}
    ])";
    ASSERT_NO_FATAL_FAILURE(start_mirvane());
    // The hotkeys cannot start: a warning says what to do.
    ASSERT_TRUE(e2e::wait_until([&] { return e2e::find_managed_window(x(), "Avertissement") != 0; }, 20s));
    ASSERT_NO_FATAL_FAILURE(focus_window(x(), "Avertissement"));
    tap({KEY_ENTER});
    ASSERT_TRUE(e2e::wait_until([&] { return e2e::find_managed_window(x(), "Avertissement") == 0; }, 10s));
    ASSERT_NO_FATAL_FAILURE(load_script(script));

    // Record, the first button (top left), says why it cannot record.
    // Four areas are drawn in BUTTON_BG once the load has ended and the window is drawn again: the
    // two buttons, the repeat-count field and the check box's indicator (while the script loads,
    // the buttons are disabled and the other two may still show).
    e2e::XWindowId window = e2e::find_managed_window(x(), "Mirvane");
    std::vector<e2e::Box> buttons;
    ASSERT_TRUE(e2e::wait_until(
        [&] {
            buttons = e2e::areas_of(e2e::take_window_screenshot(x(), window), BUTTON_BG, 50);
            return buttons.size() == 4;
        },
        10s))
        << describe_window();
    auto record = std::min_element(buttons.begin(), buttons.end(), [](const e2e::Box& a, const e2e::Box& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    // A click that a slow program misses is made again: once the error box is up, it is modal.
    auto click_until = [&](const e2e::Box& box, auto&& done) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            e2e::Geometry g = e2e::geometry_of(x(), window);
            click_at(g.x + box.centre_x(), g.y + box.centre_y());
            if (e2e::wait_until(done, 2s))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(click_until(*record, [&] { return e2e::find_managed_window(x(), "Erreur") != 0; }))
        << "Record gave no reason";
    ASSERT_NO_FATAL_FAILURE(focus_window(x(), "Erreur"));
    tap({KEY_ENTER});
    ASSERT_TRUE(e2e::wait_until([&] { return e2e::find_managed_window(x(), "Erreur") == 0; }, 10s));

    // The loaded script is still there, and plays: Play is the button right of Record.
    auto play = std::find_if(buttons.begin(), buttons.end(),
                             [&](const e2e::Box& b) { return b.top == record->top && b.left > record->right; });
    ASSERT_NE(play, buttons.end());
    ASSERT_NO_FATAL_FAILURE(focus_window(x(), "Mirvane"));
    const std::size_t before = wev_->events().size();
    // A run of the script takes a quarter of a second: it has typed its key well within the wait
    // before a missed click is made again.
    EXPECT_TRUE(click_until(*play, [&] { return key_lines(events_since(before)).size() >= 2; })) << wev_->log();
    EXPECT_EQ(key_lines(events_since(before)), (std::vector<std::string>{"press z z", "release z"}));
    EXPECT_TRUE(e2e::wait_until([] { return open_remote_desktop_sessions() == 1; }, 10s));
}

} // namespace
} // namespace mirvane
