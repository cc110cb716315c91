// Recording in a private headless GNOME session: keys, buttons and wheel steps from fake evdev
// devices (served by FUSE), the pointer's moves from GNOME's screen cast, as one stream in the
// order they happened, and the same records as X11 gives for the same input.
#include "engine/clock.h"
#include "engine/recorder.h"
#include "gnome/gnome_test.h"
#include "platform/gnome/gnome_backend.h"
#include "scripts/script_file.h"
#include "wayland/wayland_recording_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <linux/input-event-codes.h>
#include <numbers>
#include <thread>

namespace mirvane {
namespace {

using namespace std::chrono_literals;

// How far a recorded move is from the path the pointer took: its distance to the nearest of the
// straight pieces between the pointer's positions.
double distance_to_path(double x, double y, const std::vector<std::pair<double, double>>& path) {
    double nearest = INFINITY;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const auto [ax, ay] = path[i];
        const auto [bx, by] = path[i + 1];
        const double length = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
        const double t = length == 0 ? 0 : std::clamp(((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / length, 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay))));
    }
    return nearest;
}

// A gesture of the hand: the pointer's positions, one per report of the mouse, made in `duration`.
struct Gesture {
    std::vector<std::pair<double, double>> path;
    std::chrono::milliseconds duration;
    bool dragging = false; // with the left button held
};

class GnomeRecording : public test::WaylandRecordingTest<test::GnomeSessionTest> {
protected:
    std::unique_ptr<InputHook> make_hook(Recorder& recorder, HookFailureCallback on_failure) override {
        return make_gnome_input_hook(*evdev_, session_->x_display(), recorder.pointer_callbacks(),
                                     recorder.keyboard_callbacks(), std::move(on_failure));
    }
    std::unique_ptr<InputSynthesizer> make_synthesizer() override { return make_gnome_synthesizer(""); }

    std::vector<std::string> recorded_moves(const Gesture& gesture, std::size_t& reports);
};

TEST_F(GnomeRecording, DevicesAndPointerMovesComeBackAsOneOrderedStreamOfTheRecordsX11Gives) {
    const int keyboard = devices_->add_keyboard("fake keyboard");
    const int mouse = devices_->add_mouse("fake mouse");
    Recorder recorder;
    std::unique_ptr<InputHook> hook = make_hook(recorder, {});
    hook->start();
    const double started = monotonic_now();
    recorder.start(started);

    // Each step waits for the one before to be recorded, so that their order is the order of
    // their times, whichever source each comes from.
    std::size_t expected = 0;
    auto step = [&](std::size_t records, auto&& act) {
        act();
        expected += records;
        ASSERT_TRUE(wait_for_records(recorder, expected))
            << "recorded " << recorder.count() << " of " << expected << " records";
    };
    step(1, [&] {
        session_->devices().move_to(500, 300);
        session_->devices().flush();
    });
    step(2, [&] {
        devices_->key(mouse, BTN_LEFT, 1);
        devices_->key(mouse, BTN_LEFT, 0);
    });
    step(2, [&] { devices_->wheel(mouse, 2); });   // two steps up
    step(1, [&] { devices_->hwheel(mouse, -1); }); // one step left
    step(1, [&] {
        session_->devices().move_to(640, 360);
        session_->devices().flush();
    });
    step(6, [&] {
        devices_->key(keyboard, KEY_LEFTSHIFT, 1);
        devices_->key(keyboard, KEY_A, 1);
        devices_->key(keyboard, KEY_A, 0);
        devices_->key(keyboard, KEY_LEFTSHIFT, 0);
        devices_->key(keyboard, KEY_ENTER, 1);
        devices_->key(keyboard, KEY_ENTER, 0);
    });
    // A keyboard plugged in during the recording is read too; the hotkeys are left out.
    const int second = devices_->add_keyboard("plugged keyboard");
    // Like evdev, the device gives a reader only what comes after it opened the device.
    ASSERT_TRUE(devices_->wait_for_waiting_reader(second, 10s)) << "the plugged keyboard is not read";
    step(2, [&] {
        devices_->key(second, KEY_F8, 1);
        devices_->key(second, KEY_F8, 0);
        devices_->key(second, KEY_B, 1);
        devices_->key(second, KEY_B, 0);
    });
    step(2, [&] {
        devices_->key(mouse, BTN_SIDE, 1);
        devices_->key(mouse, BTN_SIDE, 0);
    });

    hook->stop();
    recorder.stop();
    const double elapsed = monotonic_now() - started;
    // Delays from the events' own times: none negative, and together no longer than the recording.
    double total = 0.0;
    const Value script = read_json(write_script(*recorder.snapshot()));
    for (const Value& record : script.as_array()) {
        const double delay = find_member(record.as_object(), "delay")->number_or_nan();
        EXPECT_GE(delay, 0.0);
        total += delay;
    }
    EXPECT_GT(total, 0.0);
    EXPECT_LE(total, elapsed);
    EXPECT_EQ(test::record_lines(*recorder.snapshot()),
              (std::vector<std::string>{"mouse_move 500 300", "mouse_press 500 300 left", "mouse_release 500 300 left",
                                        "mouse_scroll 500 300 0 1", "mouse_scroll 500 300 0 1",
                                        "mouse_scroll 500 300 -1 0", "mouse_move 640 360", "key_press Key.shift",
                                        "key_press A", "key_release A", "key_release Key.shift", "key_press Key.enter",
                                        "key_release Key.enter", "key_press b", "key_release b",
                                        "mouse_press 640 360 x1", "mouse_release 640 360 x1"}));

    // The recording plays back the same in the session and on X11.
    std::shared_ptr<const ActionList> recording = recorder.snapshot();
    const std::vector<std::string> played = {
        "move 500 300",   "press left",    "release left", "wheel up",  "wheel up",        "wheel left",
        "move 640 360",   "press Shift_L", "press A A",    "release A", "release Shift_L", "press Return",
        "release Return", "press b b",     "release b",    "press x1",  "release x1"};
    EXPECT_EQ(played_in_session(*recording, played.size()), played);
    EXPECT_EQ(test::played_on_x11(*recording), played);
}

TEST_F(GnomeRecording, HeldKeysRecordAsOnX11AndAClickRightAfterTheStartIsWhereThePointerIs) {
    // The click comes at once, before the screen cast may have sent a frame.
    check_held_keys_and_a_click_at_the_start();
}

TEST_F(GnomeRecording, ATouchpadsClickIsAClickWhereItsMotionLeftThePointerAndItsTouchesAreNot) {
    const int touchpad = devices_->add_touchpad("fake touchpad");
    ASSERT_NO_FATAL_FAILURE(rest_pointer_at(500, 300));
    Recorder recorder;
    std::unique_ptr<InputHook> hook = start_recording(recorder);
    EXPECT_NE(hook->unobserved_input().find("pavé tactile"), std::string::npos) << hook->unobserved_input();
    // A finger lands and slides: GNOME moves the pointer (here through the session's own remote
    // desktop, as it would for the touchpad), and the pad is pressed at once where it stopped.
    devices_->key(touchpad, BTN_TOOL_FINGER, 1);
    devices_->key(touchpad, BTN_TOUCH, 1);
    ASSERT_NO_FATAL_FAILURE(slide_pointer_with(touchpad, 650, 420));
    devices_->key(touchpad, BTN_LEFT, 1);
    devices_->key(touchpad, BTN_LEFT, 0);
    devices_->key(touchpad, BTN_TOUCH, 0);
    devices_->key(touchpad, BTN_TOOL_FINGER, 0);
    ASSERT_TRUE(wait_for_records(recorder, 3));
    hook->stop();
    recorder.stop();
    EXPECT_EQ(
        test::record_lines(*recorder.snapshot()),
        (std::vector<std::string>{"mouse_move 650 420", "mouse_press 650 420 left", "mouse_release 650 420 left"}));
}

TEST_F(GnomeRecording, APensMotionPlacesTheNextClickAndItsTipAndButtonsAreNoClicksOfTheirOwn) {
    const int pen = devices_->add_tablet_pen("fake pen");
    const int mouse = devices_->add_mouse("fake mouse");
    ASSERT_NO_FATAL_FAILURE(rest_pointer_at(500, 300));
    Recorder recorder;
    std::unique_ptr<InputHook> hook = start_recording(recorder);
    EXPECT_NE(hook->unobserved_input().find("stylet"), std::string::npos) << hook->unobserved_input();
    // The pen comes near and moves the pointer, touches the tablet and presses its button, and
    // the mouse clicks at once where the pen left the pointer.
    devices_->key(pen, BTN_TOOL_PEN, 1);
    ASSERT_NO_FATAL_FAILURE(slide_pointer_with(pen, 650, 420));
    for (unsigned code : {BTN_TOUCH, BTN_STYLUS, BTN_STYLUS2}) {
        devices_->key(pen, static_cast<int>(code), 1);
        devices_->key(pen, static_cast<int>(code), 0);
    }
    devices_->key(pen, BTN_TOOL_PEN, 0);
    devices_->key(mouse, BTN_LEFT, 1);
    devices_->key(mouse, BTN_LEFT, 0);
    ASSERT_TRUE(wait_for_records(recorder, 3));
    hook->stop();
    recorder.stop();
    EXPECT_EQ(
        test::record_lines(*recorder.snapshot()),
        (std::vector<std::string>{"mouse_move 650 420", "mouse_press 650 420 left", "mouse_release 650 420 left"}));
}

// The moves a recording of `gesture` holds, as "x y", after checking that each is on its path, and
// in `reports` how many reports the mouse made. The mouse reports fewer counts than the pixels the
// pointer moves (the acceleration of a quick hand), the remainder carried, as a sensor's counts
// are whole; the pointer moves as GNOME would move it for each report.
std::vector<std::string> GnomeRecording::recorded_moves(const Gesture& gesture, std::size_t& reports) {
    constexpr double GAIN = 2.2;
    const std::vector<std::pair<double, double>>& path = gesture.path;
    const int mouse = devices_->add_mouse("fake mouse");
    rest_pointer_at(static_cast<std::int32_t>(path[0].first), static_cast<std::int32_t>(path[0].second));
    if (HasFatalFailure())
        return {};
    Recorder recorder;
    std::unique_ptr<InputHook> hook = start_recording(recorder);
    if (gesture.dragging)
        devices_->key(mouse, BTN_LEFT, 1);
    double carried_x = 0, carried_y = 0;
    auto next = std::chrono::steady_clock::now();
    for (std::size_t i = 1; i < path.size(); ++i) {
        next += gesture.duration / static_cast<int>(path.size() - 1);
        std::this_thread::sleep_until(next);
        carried_x += (path[i].first - path[i - 1].first) / GAIN;
        carried_y += (path[i].second - path[i - 1].second) / GAIN;
        const int dx = static_cast<int>(std::lround(carried_x)), dy = static_cast<int>(std::lround(carried_y));
        carried_x -= dx;
        carried_y -= dy;
        // The report first, as the kernel stamps it before GNOME reads it and moves the pointer.
        if (dx != 0 || dy != 0) { // a mouse reports nothing until it has moved a whole count
            devices_->rel_move(mouse, dx, dy);
            ++reports;
        }
        session_->devices().move_to(static_cast<std::int32_t>(path[i].first),
                                    static_cast<std::int32_t>(path[i].second));
    }
    session_->devices().flush();
    if (gesture.dragging)
        devices_->key(mouse, BTN_LEFT, 0);
    // The last position ends the path: every motion has its move once it has come.
    const std::string last =
        std::to_string(std::lround(path.back().first)) + " " + std::to_string(std::lround(path.back().second));
    const std::string end = gesture.dragging ? "mouse_release " + last + " left" : "mouse_move " + last;
    EXPECT_TRUE(e2e::wait_until(
        [&] {
            std::shared_ptr<const ActionList> actions = recorder.snapshot();
            return !actions->empty() && test::record_lines(*actions).back() == end;
        },
        10s))
        << ::testing::PrintToString(test::record_lines(*recorder.snapshot()));
    hook->stop();
    recorder.stop();

    std::vector<std::string> moves;
    for (const std::string& line : test::record_lines(*recorder.snapshot())) {
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(), "mouse_move %d %d", &x, &y) != 2)
            continue;
        EXPECT_LE(distance_to_path(x, y, path), 5.0) << line << " is off the pointer's path";
        moves.push_back(std::to_string(x) + " " + std::to_string(y));
    }
    // Played back, the pointer takes the same path.
    std::shared_ptr<const ActionList> recording = recorder.snapshot();
    for (const std::string& line : played_in_session(*recording, moves.size() + (gesture.dragging ? 2 : 0))) {
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(), "move %d %d", &x, &y) == 2) {
            EXPECT_LE(distance_to_path(x, y, path), 5.0) << "played " << line << " is off the pointer's path";
        }
    }
    return moves;
}

// The screen cast gives the pointer's position at most 30 times a second; the mouse's own reports
// between them give the path a quick gesture took, one move per report.
TEST_F(GnomeRecording, AQuickCircleRecordsAsThePathThePointerTookNotAsItsFrames) {
    constexpr int STEPS = 36; // in 0.3 s, of radius 150
    Gesture circle{{}, 300ms};
    for (int i = 0; i <= STEPS; ++i)
        circle.path.emplace_back(std::lround(640 + 150 * std::cos(2 * std::numbers::pi * i / STEPS)),
                                 std::lround(360 + 150 * std::sin(2 * std::numbers::pi * i / STEPS)));
    std::size_t reports = 0;
    const std::vector<std::string> moves = recorded_moves(circle, reports);
    EXPECT_EQ(moves.size(), reports) << ::testing::PrintToString(moves);
}

TEST_F(GnomeRecording, ADragKeepsAMoveForNearlyEveryReportOfTheMouse) {
    constexpr int STEPS = 120; // in 1 s
    Gesture drag{{}, 1000ms, true};
    for (int i = 0; i <= STEPS; ++i)
        drag.path.emplace_back(std::lround(480 + 2.5 * i), 260 + i);
    std::size_t reports = 0;
    const std::vector<std::string> moves = recorded_moves(drag, reports);
    // A frame that a busy GNOME takes before it has performed the last reports shows the pointer
    // where an earlier one left it; on a straight way nothing tells which, and the frame takes the
    // last one's time: the moves of the reports in between are drawn closer together, and two may
    // fall on one pixel. The screen cast alone would give about 25 moves.
    EXPECT_GE(moves.size(), reports - reports / 20) << ::testing::PrintToString(moves);
}

TEST_F(GnomeRecording, WithoutReadAccessToTheDevicesTheHookSaysWhatToDo) {
    devices_->deny_access(devices_->add_keyboard("fake keyboard"));
    devices_->deny_access(devices_->add_mouse("fake mouse"));
    Recorder recorder;
    std::unique_ptr<InputHook> hook = make_hook(recorder, {});
    try {
        hook->start();
        FAIL() << "the hook started without reading any device";
    } catch (const HookError& e) {
        EXPECT_NE(std::string(e.what()).find("groupe « input »"), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::open_screen_cast_sessions(), 1) << "a screen cast was left open besides the session's own";
}

} // namespace
} // namespace mirvane
