// What only a real X server shows of a replayed key hold. A hold is recorded as one press, the
// server's repeated presses and one release; on replay the key goes down once and up once, and
// the server's own autorepeat does the rest. The player's rule (a held key is not pressed again)
// is covered with a fake synthesizer in tests/engine/player_test.cpp. Nothing here depends on how
// fast the server repeats.
#include "engine/player.h"
#include "platform/x11/x11_backend.h"
#include "support/xvfb.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

// Last: Xlib defines None, Bool and True as macros.
#include <X11/Xlib.h>

namespace mirvane {
namespace {

using test::PrivateXvfb;
using test::ReceivedEvent;
using test::shared_xvfb;
using test::TestWindow;

// A clock whose first wait lasts until the test opens it: the replay stands still inside the
// hold, with the key down, for as long as the test needs. Later waits end at once.
class GateClock final : public Clock {
public:
    double now() override { return monotonic_now(); }
    bool wait_until(double, StopFlag&) override {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        return true;
    }
    void wait_for_the_replay_to_wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false, open_ = false;
};

// A recorded hold of `key`: its press, two of the server's repeated presses, its release.
ActionList recorded_hold(const Key& key) {
    return {Action::key(true, 0.0, key), Action::key(true, 0.03, key), Action::key(true, 0.03, key),
            Action::key(false, 0.03, key)};
}

std::vector<ReceivedEvent::Kind> kinds(const std::vector<ReceivedEvent>& events) {
    std::vector<ReceivedEvent::Kind> out;
    for (const ReceivedEvent& e : events)
        out.push_back(e.kind);
    return out;
}

long count_of(const std::vector<ReceivedEvent>& events, ReceivedEvent::Kind kind) {
    return std::count_if(events.begin(), events.end(), [&](const ReceivedEvent& e) { return e.kind == kind; });
}

// While the replay holds the key, the server repeats it by itself: the window (with detectable
// autorepeat) gets more presses and no release, and the key stays down on the server until the
// recorded release, which comes once.
TEST(X11Autorepeat, TheServerRepeatsAKeyThatTheReplayHolds) {
    TestWindow window(shared_xvfb().display_name(), 0, 0, 300, 200, /*detectable_autorepeat=*/true);
    auto synthesizer = make_x11_synthesizer(shared_xvfb().display_name());
    GateClock clock;
    StopFlag stop;
    Player player(*synthesizer, clock, stop);
    std::thread replay([&] { player.play(recorded_hold(Key::of_char(U'k')), 1, [](const std::string&) {}); });
    clock.wait_for_the_replay_to_wait();

    // The server repeats after its autorepeat delay; the only limit is a safeguard against a
    // server that never repeats, far beyond any delay a server uses.
    std::vector<ReceivedEvent> held;
    for (int i = 0; i < 3000; ++i) {
        held = window.events();
        if (count_of(held, ReceivedEvent::Kind::KeyDown) >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(count_of(held, ReceivedEvent::Kind::KeyDown), 2) << "the server did not repeat the held key";
    EXPECT_EQ(count_of(held, ReceivedEvent::Kind::KeyUp), 0);
    EXPECT_EQ(window.held_down().size(), 1u) << "the key is down on the server";
    for (const ReceivedEvent& e : held)
        EXPECT_EQ(e.text, "k");

    clock.open();
    replay.join(); // the run ends with the synthesizer's finish(): the server has processed it all
    std::vector<ReceivedEvent> all = window.events();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().kind, ReceivedEvent::Kind::KeyUp);
    EXPECT_EQ(count_of(all, ReceivedEvent::Kind::KeyUp), 1);
    EXPECT_TRUE(window.held_down().empty());
}

// With the server's autorepeat off, what the window gets is exactly what reached the server: a
// replayed hold is one press and one release, with no release and press again in between.
TEST(X11Autorepeat, ARecordedHoldReachesTheServerAsOnePressAndOneRelease) {
    PrivateXvfb server; // its autorepeat is switched off: a server of this test's own
    Display* control = XOpenDisplay(server.display_name().c_str());
    ASSERT_NE(control, nullptr);
    XKeyboardControl off{};
    off.auto_repeat_mode = AutoRepeatModeOff;
    XChangeKeyboardControl(control, KBAutoRepeatMode, &off);
    XSync(control, False);
    XCloseDisplay(control);

    TestWindow window(server.display_name(), 0, 0, 300, 200, /*detectable_autorepeat=*/true);
    auto synthesizer = make_x11_synthesizer(server.display_name());
    SystemClock clock;
    StopFlag stop;
    Player player(*synthesizer, clock, stop);
    player.play(recorded_hold(Key::of_char(U'k')), 1, [](const std::string&) {});

    std::vector<ReceivedEvent> events = window.events();
    EXPECT_EQ(kinds(events), (std::vector{ReceivedEvent::Kind::KeyDown, ReceivedEvent::Kind::KeyUp}));
    EXPECT_EQ(window.typed_text(), "k");
    EXPECT_TRUE(window.held_down().empty());
}

} // namespace
} // namespace mirvane
