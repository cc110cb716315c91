// Recording in a private headless KDE Plasma session: keys, buttons and wheel steps from fake evdev
// devices (served by FUSE), the pointer's moves from a KWin script, as one stream in the order they
// happened, played back the same in the session and on X11; and no script left in KWin after.
//
// KWin does not read the fake devices: a move of the fake mouse is made as a real mouse's would be
// seen, the mouse reporting its motion and KWin moving the pointer (here through the session's own
// emulated mouse).
#include "engine/clock.h"
#include "engine/recorder.h"
#include "kde/kde_test.h"
#include "platform/kde/kde_backend.h"
#include "platform/kde/kwin_cursor_script.h"
#include "wayland/wayland_recording_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <linux/input-event-codes.h>
#include <thread>

namespace mirvane {
namespace {

using namespace std::chrono_literals;

class KdeRecording : public test::WaylandRecordingTest<test::KwinSessionTest> {
protected:
    std::unique_ptr<InputHook> make_hook(Recorder& recorder, HookFailureCallback on_failure) override {
        return make_kde_input_hook(*evdev_, "", recorder.pointer_callbacks(), recorder.keyboard_callbacks(),
                                   std::move(on_failure));
    }
    std::unique_ptr<InputSynthesizer> make_synthesizer() override { return make_kde_synthesizer(""); }

    // Moves the pointer to (x, y) with the fake `mouse`: it reports the motion, then KWin moves the
    // pointer there.
    void mouse_to(int mouse, std::int32_t x, std::int32_t y) {
        devices_->rel_move(mouse, x - pointer_x_, y - pointer_y_);
        session_->devices().move_to(x, y);
        session_->devices().flush();
        pointer_x_ = x;
        pointer_y_ = y;
    }
    // Where mouse_to() left the pointer (at first, about where the session put it).
    std::int32_t pointer_x_ = 640, pointer_y_ = 360;

    bool script_loaded() const { return session_->has_script(KwinCursorScript::plugin_name()); }
};

TEST_F(KdeRecording, DevicesAndPointerMovesComeBackAsOneOrderedStreamThatPlaysBackTheSame) {
    const int keyboard = devices_->add_keyboard("fake keyboard");
    const int mouse = devices_->add_mouse("fake mouse");
    ASSERT_FALSE(script_loaded());
    Recorder recorder;
    std::unique_ptr<InputHook> hook = start_recording(recorder);
    EXPECT_TRUE(script_loaded());

    // Each step waits for the one before to be recorded, so that their order is the order of
    // their times, whichever source each comes from.
    std::size_t expected = 0;
    auto step = [&](std::size_t records, auto&& act) {
        act();
        expected += records;
        ASSERT_TRUE(wait_for_records(recorder, expected))
            << "recorded " << recorder.count() << " of " << expected << " records";
    };
    step(1, [&] { mouse_to(mouse, 600, 300); });
    step(2, [&] {
        devices_->key(mouse, BTN_LEFT, 1);
        devices_->key(mouse, BTN_LEFT, 0);
    });
    step(2, [&] { devices_->wheel(mouse, 2); });   // two steps up
    step(1, [&] { devices_->hwheel(mouse, -1); }); // one step left
    step(1, [&] { mouse_to(mouse, 700, 420); });
    step(6, [&] {
        devices_->key(keyboard, KEY_LEFTSHIFT, 1);
        devices_->key(keyboard, KEY_A, 1);
        devices_->key(keyboard, KEY_A, 0);
        devices_->key(keyboard, KEY_LEFTSHIFT, 0);
        devices_->key(keyboard, KEY_ENTER, 1);
        devices_->key(keyboard, KEY_ENTER, 0);
    });
    step(1, [&] { mouse_to(mouse, 650, 400); });
    step(2, [&] {
        devices_->key(mouse, BTN_SIDE, 1);
        devices_->key(mouse, BTN_SIDE, 0);
    });

    hook->stop();
    recorder.stop();
    EXPECT_FALSE(script_loaded()) << "KWin still has the recording's script";
    EXPECT_EQ(
        test::record_lines(*recorder.snapshot()),
        (std::vector<std::string>{"mouse_move 600 300", "mouse_press 600 300 left", "mouse_release 600 300 left",
                                  "mouse_scroll 600 300 0 1", "mouse_scroll 600 300 0 1", "mouse_scroll 600 300 -1 0",
                                  "mouse_move 700 420", "key_press Key.shift", "key_press A", "key_release A",
                                  "key_release Key.shift", "key_press Key.enter", "key_release Key.enter",
                                  "mouse_move 650 400", "mouse_press 650 400 x1", "mouse_release 650 400 x1"}));

    // The recording plays back the same in the session and on X11.
    std::shared_ptr<const ActionList> recording = recorder.snapshot();
    const std::vector<std::string> played = {"move 600 300",   "press left",   "release left",    "wheel up",
                                             "wheel up",       "wheel left",   "move 700 420",    "press Shift_L",
                                             "press A A",      "release A",    "release Shift_L", "press Return",
                                             "release Return", "move 650 400", "press x1",        "release x1"};
    EXPECT_EQ(played_in_session(*recording, played.size()), played);
    EXPECT_EQ(test::played_on_x11(*recording), played);
}

// The script's call that tells a move may reach Mirvane late (a busy machine's bus daemon): the
// move keeps the moment KWin saw it, and a click made after it, before the call came, is where the
// move left the pointer.
TEST_F(KdeRecording, AMoveToldLateKeepsItsMomentAndTheClickAfterItIsWhereItLeftThePointer) {
    const int mouse = devices_->add_mouse("fake mouse");
    Recorder recorder;
    std::unique_ptr<InputHook> hook = start_recording(recorder);
    mouse_to(mouse, 500, 300);
    ASSERT_TRUE(wait_for_records(recorder, 1));
    {
        const pid_t bus = session_->bus_pid();
        ASSERT_EQ(kill(bus, SIGSTOP), 0);
        const e2e::ResumedAtEnd resume{bus};
        mouse_to(mouse, 650, 420);
        // Longer than a position may be matched to the motion before it by their arrival alone.
        std::this_thread::sleep_for(300ms);
        devices_->key(mouse, BTN_LEFT, 1);
        devices_->key(mouse, BTN_LEFT, 0);
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(wait_for_records(recorder, 4));
    hook->stop();
    recorder.stop();
    EXPECT_EQ(test::record_lines(*recorder.snapshot()),
              (std::vector<std::string>{"mouse_move 500 300", "mouse_move 650 420", "mouse_press 650 420 left",
                                        "mouse_release 650 420 left"}));
}

TEST_F(KdeRecording, HeldKeysRecordAsOnX11AndAClickRightAfterTheStartIsWhereThePointerIs) {
    check_held_keys_and_a_click_at_the_start();
}

// As on GNOME: a touchpad's taps are KWin's, out of sight, and the hook says so; its physical
// click is recorded where its motion left the pointer. (The click waits for the move's record, so
// that this test does not depend on how soon KWin's call comes: the test of a late call does.)
TEST_F(KdeRecording, ATouchpadsClickIsAClickWhereItsMotionLeftThePointerAndItsTapsAreSaidToBeUnseen) {
    const int touchpad = devices_->add_touchpad("fake touchpad");
    ASSERT_NO_FATAL_FAILURE(rest_pointer_at(600, 300));
    Recorder recorder;
    std::unique_ptr<InputHook> hook = start_recording(recorder);
    const std::string notice = hook->unobserved_input();
    EXPECT_NE(notice.find("pavé tactile"), std::string::npos) << notice;
    EXPECT_NE(notice.find("KDE Plasma"), std::string::npos) << notice;
    devices_->key(touchpad, BTN_TOOL_FINGER, 1);
    devices_->key(touchpad, BTN_TOUCH, 1);
    ASSERT_NO_FATAL_FAILURE(slide_pointer_with(touchpad, 650, 420));
    ASSERT_TRUE(wait_for_records(recorder, 1));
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

// The program's own back end in a Plasma session records (Record no longer refuses there), with
// the hotkeys left out, and its script lives exactly as long as the recording.
TEST_F(KdeRecording, APlasmaSessionsBackEndRecordsAndLeavesNoScriptBehind) {
    const int keyboard = devices_->add_keyboard("fake keyboard");
    const int mouse = devices_->add_mouse("fake mouse");
    std::unique_ptr<InputBackend> backend = make_input_backend();
    ASSERT_TRUE(backend->reaches_wayland_applications());
    for (int run = 0; run < 2; ++run) {
        Recorder recorder;
        std::vector<std::string> failures;
        std::unique_ptr<InputHook> hook =
            backend->create_recording_hook(recorder.pointer_callbacks(), recorder.keyboard_callbacks(),
                                           [&](const std::string& reason) { failures.push_back(reason); });
        hook->start();
        recorder.start(monotonic_now());
        EXPECT_TRUE(script_loaded()) << "run " << run;
        mouse_to(mouse, 610 + run, 310);
        ASSERT_TRUE(wait_for_records(recorder, 1)) << "run " << run;
        devices_->key(keyboard, KEY_F8, 1);
        devices_->key(keyboard, KEY_F8, 0);
        devices_->key(mouse, BTN_LEFT, 1);
        devices_->key(mouse, BTN_LEFT, 0);
        ASSERT_TRUE(wait_for_records(recorder, 3)) << "run " << run;
        hook->stop();
        recorder.stop();
        EXPECT_FALSE(script_loaded()) << "run " << run;
        const std::string x = std::to_string(610 + run);
        EXPECT_EQ(test::record_lines(*recorder.snapshot()),
                  (std::vector<std::string>{"mouse_move " + x + " 310", "mouse_press " + x + " 310 left",
                                            "mouse_release " + x + " 310 left"}))
            << "run " << run;
        EXPECT_TRUE(failures.empty()) << failures.front();
    }
}

} // namespace
} // namespace mirvane
