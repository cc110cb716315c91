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

#include <linux/input-event-codes.h>

namespace mirvane {
namespace {

using namespace std::chrono_literals;

class GnomeRecording : public test::WaylandRecordingTest<test::GnomeSessionTest> {
protected:
    std::unique_ptr<InputHook> make_hook(Recorder& recorder, HookFailureCallback on_failure) override {
        return make_gnome_input_hook(*evdev_, session_->x_display(), recorder.pointer_callbacks(),
                                     recorder.keyboard_callbacks(), std::move(on_failure));
    }
    std::unique_ptr<InputSynthesizer> make_synthesizer() override { return make_gnome_synthesizer(""); }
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
    const int keyboard = devices_->add_keyboard("fake keyboard");
    const int mouse = devices_->add_mouse("fake mouse");
    // The pointer rests over wev's window, away from where Xwayland last saw it.
    ASSERT_NO_FATAL_FAILURE(rest_pointer_at(650, 420));
    Recorder recorder;
    std::unique_ptr<InputHook> hook = start_recording(recorder);
    // Each event a millisecond after the one before, as hands make them: events of two devices
    // stamped with the same microsecond have no order of their own.
    timeval time = test::FakeInputDevices::monotonic_now();
    auto key = [&](int device, unsigned code, int value) {
        time.tv_usec += 1000;
        if (time.tv_usec >= 1000000) {
            time.tv_usec -= 1000000;
            ++time.tv_sec;
        }
        devices_->key(device, static_cast<int>(code), value, time);
    };
    // A click at once, before the screen cast may have sent a frame.
    key(mouse, BTN_LEFT, 1);
    key(mouse, BTN_LEFT, 0);
    // Shift held until the kernel repeats it, with a capital typed meanwhile that repeats too; then
    // a letter alone.
    for (auto [code, value] : std::vector<std::pair<unsigned, int>>{{KEY_LEFTSHIFT, 1},
                                                                    {KEY_LEFTSHIFT, 2},
                                                                    {KEY_LEFTSHIFT, 2},
                                                                    {KEY_B, 1},
                                                                    {KEY_B, 2},
                                                                    {KEY_B, 0},
                                                                    {KEY_LEFTSHIFT, 2},
                                                                    {KEY_LEFTSHIFT, 0},
                                                                    {KEY_A, 1},
                                                                    {KEY_A, 0}})
        key(keyboard, code, value);
    ASSERT_TRUE(wait_for_records(recorder, 9));
    hook->stop();
    recorder.stop();
    EXPECT_EQ(test::record_lines(*recorder.snapshot()),
              (std::vector<std::string>{"mouse_press 650 420 left", "mouse_release 650 420 left", "key_press Key.shift",
                                        "key_press B", "key_press B", "key_release B", "key_release Key.shift",
                                        "key_press a", "key_release a"}));
}

TEST_F(GnomeRecording, ATouchpadsClickIsAClickWhereItsMotionLeftThePointerAndItsTouchesAreNot) {
    const int touchpad = devices_->add_touchpad("fake touchpad");
    ASSERT_NO_FATAL_FAILURE(rest_pointer_at(500, 300));
    Recorder recorder;
    std::unique_ptr<InputHook> hook = start_recording(recorder);
    EXPECT_NE(hook->unobserved_input().find("pavé tactile"), std::string::npos) << hook->unobserved_input();
    // A finger lands and slides: GNOME moves the pointer (here through the session's own remote
    // desktop, as it would for the touchpad), and the pad is pressed at once where it stopped.
    const std::size_t before = motions().size();
    devices_->key(touchpad, BTN_TOOL_FINGER, 1);
    devices_->key(touchpad, BTN_TOUCH, 1);
    devices_->abs_move(touchpad, 400, 400);
    session_->devices().move_to(650, 420);
    session_->devices().flush();
    devices_->abs_move(touchpad, 450, 430);
    ASSERT_TRUE(e2e::wait_until([&] { return motions().size() > before; }, 10s));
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
