// The base of the fixtures whose tests record in a private headless Wayland session (GNOME's, KDE
// Plasma's) from fake evdev devices (served by FUSE), and play the recording back there and on
// X11. Skipped where the session's programs or FUSE are missing.
#pragma once

#include "engine/action_list.h"
#include "engine/clock.h"
#include "engine/input_backend.h"
#include "engine/player.h"
#include "engine/recorder.h"
#include "platform/linux/evdev_devices.h"
#include "support/fake_input_devices.h"
#include "wayland/wayland_session_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <linux/input-event-codes.h>
#include <memory>
#include <string>
#include <sys/time.h>
#include <utility>
#include <vector>

namespace mirvane::test {

// Each record as "type x y button-or-key-or-steps", without its delay.
std::vector<std::string> record_lines(const ActionList& actions);

// What an X client covering a private Xvfb receives when `actions` play there, as lines
// "move x y", "press left", "wheel up", "press A A" (a key's keysym, and on a press its text).
std::vector<std::string> played_on_x11(const ActionList& actions);

// wev's events from `first` on, as the lines of played_on_x11, with its window at (left, top).
std::vector<std::string> wev_lines(const std::vector<WaylandEvent>& events, std::size_t first, double left, double top);

// `Session`: the fixture of the session (GnomeSessionTest, KwinSessionTest), whose session_ has
// devices() with move_to() and flush() (the session's own mouse).
template <class Session> class WaylandRecordingTest : public Session {
protected:
    void SetUp() override {
        Session::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        try {
            devices_ = std::make_unique<FakeInputDevices>();
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no fake input devices here: " << e.what();
        }
        setenv("MIRVANE_INPUT_DEVICES", devices_->folder().c_str(), 1);
        evdev_ = std::make_unique<EvdevDevices>(devices_->folder());
    }
    void TearDown() override {
        unsetenv("MIRVANE_INPUT_DEVICES");
        evdev_.reset();
        devices_.reset();
        Session::TearDown();
    }

    // The back end's recording hook on evdev_, for `recorder`, not started.
    virtual std::unique_ptr<InputHook> make_hook(Recorder& recorder, HookFailureCallback on_failure) = 0;
    // The back end's synthesizer.
    virtual std::unique_ptr<InputSynthesizer> make_synthesizer() = 0;

    // Moves the pointer with the session's own mouse to (x, y) and waits until wev has seen it there.
    void rest_pointer_at(std::int32_t x, std::int32_t y) {
        const std::size_t moves = this->motions().size();
        this->session_->devices().move_to(x, y);
        this->session_->devices().flush();
        ASSERT_TRUE(e2e::wait_until([&] { return this->motions().size() > moves; }, 10s));
    }

    // A touchpad's or a pen's slide: its absolute motion, and the pointer moved to (x, y) as the
    // compositor moves it for the device (here with the session's own mouse). Returns once wev has
    // seen the move.
    void slide_pointer_with(int device, std::int32_t x, std::int32_t y) {
        const std::size_t before = this->motions().size();
        this->devices_->abs_move(device, 400, 400);
        this->session_->devices().move_to(x, y);
        this->session_->devices().flush();
        this->devices_->abs_move(device, 450, 430);
        ASSERT_TRUE(e2e::wait_until([&] { return this->motions().size() > before; }, 10s));
    }

    // A recording's hook on the session, started, and `recorder` started after it.
    std::unique_ptr<InputHook> start_recording(Recorder& recorder, HookFailureCallback on_failure = {}) {
        std::unique_ptr<InputHook> hook = make_hook(recorder, std::move(on_failure));
        hook->start();
        recorder.start(monotonic_now());
        return hook;
    }

    // Waits until the recorder holds `count` records (the hook hands them on a little late, to
    // put them in order).
    static bool wait_for_records(const Recorder& recorder, std::size_t count) {
        return e2e::wait_until([&] { return recorder.count() >= count; }, 10s);
    }

    // What wev receives when `actions` play in the session, as the lines of played_on_x11, once
    // there are `count` of them (or after 10 s).
    std::vector<std::string> played_in_session(const ActionList& actions, std::size_t count) {
        const auto [left, top] = this->window_origin();
        const std::size_t before = this->wev_->events().size();
        {
            std::unique_ptr<InputSynthesizer> synthesizer = make_synthesizer();
            SystemClock clock;
            StopFlag stop;
            Player(*synthesizer, clock, stop).play(actions, 1, [](const std::string&) {});
        }
        std::vector<std::string> lines;
        e2e::wait_until(
            [&] {
                lines = wev_lines(this->wev_->events(), before, left, top);
                return lines.size() >= count;
            },
            10s);
        return lines;
    }

    // A click right after the start is where the pointer rests, and keys held until the kernel
    // repeats them record as on X11.
    void check_held_keys_and_a_click_at_the_start() {
        const int keyboard = this->devices_->add_keyboard("fake keyboard");
        const int mouse = this->devices_->add_mouse("fake mouse");
        // The pointer rests over wev's window, away from where Xwayland last saw it.
        ASSERT_NO_FATAL_FAILURE(this->rest_pointer_at(650, 420));
        Recorder recorder;
        std::unique_ptr<InputHook> hook = start_recording(recorder);
        // Each event a millisecond after the one before, as hands make them: events of two devices
        // stamped with the same microsecond have no order of their own.
        timeval time = FakeInputDevices::monotonic_now();
        auto key = [&](int device, unsigned code, int value) {
            time.tv_usec += 1000;
            if (time.tv_usec >= 1000000) {
                time.tv_usec -= 1000000;
                ++time.tv_sec;
            }
            this->devices_->key(device, static_cast<int>(code), value, time);
        };
        // A click at once, before the compositor may have told a position.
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
        EXPECT_EQ(record_lines(*recorder.snapshot()),
                  (std::vector<std::string>{"mouse_press 650 420 left", "mouse_release 650 420 left",
                                            "key_press Key.shift", "key_press B", "key_press B", "key_release B",
                                            "key_release Key.shift", "key_press a", "key_release a"}));
    }

    std::unique_ptr<FakeInputDevices> devices_;
    std::unique_ptr<EvdevDevices> evdev_; // read once for every hook of a test, as the program does
};

} // namespace mirvane::test
