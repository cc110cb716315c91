// The evdev hook of the Wayland sessions with a position source of the test's own, on fake devices
// and a private Xvfb (for the keymap and the pointer's place in Xwayland): a source's failure goes
// to the hook's owner once per run, and a start whose source tells no position takes Xwayland's.
#include "engine/clock.h"
#include "engine/input_hooks.h"
#include "platform/linux/evdev_devices.h"
#include "platform/linux/evdev_input_hook.h"
#include "support/fake_input_devices.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h> // after gtest: its macro None would clash with gtest's

#include <chrono>
#include <condition_variable>
#include <linux/input-event-codes.h>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirvane {
namespace {

using namespace std::chrono_literals;

// A source that tells `start_at` as it starts, if any, and fails when the test says so.
class TestSource final : public PointerPositionSource {
public:
    TestSource(PositionCallback on_position, FailureCallback on_failure,
               std::optional<std::pair<std::int32_t, std::int32_t>> start_at)
        : on_position_(std::move(on_position)), on_failure_(std::move(on_failure)), start_at_(start_at) {}
    void start() override {
        if (start_at_)
            on_position_(start_at_->first, start_at_->second, monotonic_now());
    }
    void stop() override {}
    void fail(const std::string& reason) { on_failure_(reason); }

private:
    PositionCallback on_position_;
    FailureCallback on_failure_;
    std::optional<std::pair<std::int32_t, std::int32_t>> start_at_;
};

// The clicks and failures a hook tells, for the test thread to wait on.
class Told {
public:
    PointerCallbacks pointer() {
        PointerCallbacks callbacks;
        callbacks.on_click = [this](std::int32_t x, std::int32_t y, ButtonName, bool pressed, double) {
            add(std::string(pressed ? "press " : "release ") + std::to_string(x) + " " + std::to_string(y));
        };
        return callbacks;
    }
    HookFailureCallback failure() {
        return [this](const std::string& reason) { add("failure: " + reason); };
    }
    // What has been told, once there are `count` of them (or after 10 s).
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return told_.size() >= count; });
        return told_;
    }

private:
    void add(const std::string& line) {
        std::lock_guard lock(mutex_);
        told_.push_back(line);
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> told_;
};

class EvdevInputHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            devices_ = std::make_unique<test::FakeInputDevices>();
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no fake input devices here: " << e.what();
        }
        evdev_ = std::make_unique<EvdevDevices>(devices_->folder());
        mouse_ = devices_->add_mouse("fake mouse");
    }

    // A recording's hook whose source is a TestSource, which source_ then points to.
    std::unique_ptr<InputHook> make_hook(Told& told, std::optional<std::pair<std::int32_t, std::int32_t>> start_at) {
        const PointerTracking tracking{[this, start_at](PointerPositionSource::PositionCallback on_position,
                                                        PointerPositionSource::FailureCallback on_failure) {
                                           auto source = std::make_unique<TestSource>(std::move(on_position),
                                                                                      std::move(on_failure), start_at);
                                           source_ = source.get();
                                           return source;
                                       },
                                       "Test"};
        return make_evdev_input_hook(*evdev_, xvfb_.display_name(), told.pointer(), {}, told.failure(), tracking);
    }

    void click() {
        devices_->key(mouse_, BTN_LEFT, 1);
        devices_->key(mouse_, BTN_LEFT, 0);
    }

    test::PrivateXvfb xvfb_{"640x480x24"};
    std::unique_ptr<test::FakeInputDevices> devices_;
    std::unique_ptr<EvdevDevices> evdev_;
    int mouse_ = -1;
    TestSource* source_ = nullptr;
};

// The source's failure reaches the owner as the source tells it, once per run however often the
// source tells it, and again in the next run; what came before it was recorded where the source
// said the pointer was.
TEST_F(EvdevInputHookTest, ASourcesFailureIsToldOncePerRun) {
    Told told;
    std::unique_ptr<InputHook> hook = make_hook(told, std::pair{300, 200});
    for (int run = 0; run < 2; ++run) {
        hook->start();
        click();
        ASSERT_EQ(told.wait_for(2 + 3 * run).size(), 2 + 3 * run) << "run " << run;
        source_->fail("la source s'est tue");
        source_->fail("encore");
        told.wait_for(3 + 3 * run);
        hook->stop();
    }
    EXPECT_EQ(told.wait_for(6),
              (std::vector<std::string>{"press 300 200", "release 300 200", "failure: la source s'est tue",
                                        "press 300 200", "release 300 200", "failure: la source s'est tue"}));
}

// A source that tells nothing at its start: once the start has waited for it, the pointer is
// taken to be where Xwayland last saw it.
TEST_F(EvdevInputHookTest, WithoutAFirstPositionTheStartTakesXwaylandsPointer) {
    Display* display = XOpenDisplay(xvfb_.display_name().c_str());
    ASSERT_NE(display, nullptr);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 123, 45);
    XSync(display, False);
    XCloseDisplay(display);
    Told told;
    std::unique_ptr<InputHook> hook = make_hook(told, std::nullopt);
    hook->start();
    click();
    EXPECT_EQ(told.wait_for(2), (std::vector<std::string>{"press 123 45", "release 123 45"}));
    hook->stop();
}

} // namespace
} // namespace mirvane
