// Recording in a private headless GNOME session: keys, buttons and wheel steps from fake evdev
// devices (served by FUSE), the pointer's moves from GNOME's screen cast, as one stream in the
// order they happened, and the same records as X11 gives for the same input.
#include "engine/clock.h"
#include "engine/recorder.h"
#include "gnome/gnome_test.h"
#include "platform/gnome/gnome_backend.h"
#include "scripts/script_file.h"
#include "support/fake_input_devices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <linux/input-event-codes.h>

namespace mirvane {
namespace {

using namespace std::chrono_literals;

// Each record as "type x y button-or-key-or-steps", without its delay.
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

class GnomeRecording : public test::GnomeSessionTest {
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
        setenv("MIRVANE_INPUT_DEVICES", devices_->folder().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("MIRVANE_INPUT_DEVICES");
        devices_.reset();
        test::GnomeSessionTest::TearDown();
    }

    // Waits until the recorder holds `count` records (the hook hands them on a little late, to
    // put them in order).
    bool wait_for_records(const Recorder& recorder, std::size_t count) {
        return e2e::wait_until([&] { return recorder.count() >= count; }, 10s);
    }

    std::unique_ptr<test::FakeInputDevices> devices_;
};

TEST_F(GnomeRecording, DevicesAndPointerMovesComeBackAsOneOrderedStreamOfTheRecordsX11Gives) {
    const int keyboard = devices_->add_keyboard("fake keyboard");
    const int mouse = devices_->add_mouse("fake mouse");
    Recorder recorder;
    std::unique_ptr<InputHook> hook =
        make_gnome_input_hook(session_->x_display(), recorder.pointer_callbacks(), recorder.keyboard_callbacks());
    hook->start();
    recorder.start(monotonic_now());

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
        session_->devices().move_to(300, 200);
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
    EXPECT_EQ(record_lines(*recorder.snapshot()),
              (std::vector<std::string>{"mouse_move 300 200", "mouse_press 300 200 left", "mouse_release 300 200 left",
                                        "mouse_scroll 300 200 0 1", "mouse_scroll 300 200 0 1",
                                        "mouse_scroll 300 200 -1 0", "mouse_move 640 360", "key_press Key.shift",
                                        "key_press A", "key_release A", "key_release Key.shift", "key_press Key.enter",
                                        "key_release Key.enter", "key_press b", "key_release b",
                                        "mouse_press 640 360 x1", "mouse_release 640 360 x1"}));
}

TEST_F(GnomeRecording, WithoutReadAccessToTheDevicesTheHookSaysWhatToDo) {
    devices_->deny_access(devices_->add_keyboard("fake keyboard"));
    devices_->deny_access(devices_->add_mouse("fake mouse"));
    Recorder recorder;
    std::unique_ptr<InputHook> hook =
        make_gnome_input_hook(session_->x_display(), recorder.pointer_callbacks(), recorder.keyboard_callbacks());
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
