#include "engine/recorder.h"

#include <gtest/gtest.h>

#include <thread>

namespace mirvane {
namespace {

struct RecorderTest : ::testing::Test {
    std::atomic<bool> is_recording{true};
    Recorder recorder{is_recording};

    std::vector<Object> records() {
        std::lock_guard lock(recorder.actions_lock);
        std::vector<Object> out;
        for (const Action& a : recorder.recorded_actions)
            out.push_back(a.to_object());
        return out;
    }
};

TEST_F(RecorderTest, DelaysRunFromTheStartThenFromRecordToRecord) {
    recorder.begin(100.0);
    recorder.on_move(1, 2, 100.25);
    recorder.on_key_press(Key::of_char(U'a'), 100.5);
    recorder.on_key_release(Key::of_char(U'a'), 100.5);
    auto r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0][0].second, Value(0.25));
    EXPECT_EQ(r[1][0].second, Value(0.25));
    EXPECT_EQ(r[2][0].second, Value(0.0));
}

TEST_F(RecorderTest, HotkeysAreNeverRecordedPressOrRelease) {
    recorder.begin(0.0);
    for (SpecialKey k : {SpecialKey::F8, SpecialKey::F12, SpecialKey::F10}) {
        recorder.on_key_press(Key::of(k), 1.0);
        recorder.on_key_release(Key::of(k), 1.0);
    }
    recorder.on_key_press(Key::of(SpecialKey::F9), 1.0);
    auto r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][2].second, Value("Key.f9"));
}

TEST_F(RecorderTest, NewRecordingDropsThePreviousListAndNothingIsLoggedOnceStopped) {
    recorder.begin(0.0);
    recorder.on_move(1, 1, 0.1);
    recorder.begin(5.0);
    EXPECT_EQ(recorder.count(), 0u);
    is_recording = false;
    recorder.on_move(1, 1, 5.1);
    EXPECT_EQ(recorder.count(), 0u);
}

// Two hooks log at once, with event times that may arrive out of step: the list keeps the order
// in which records were logged and no delay is negative.
TEST_F(RecorderTest, TwoHooksLoggingConcurrentlyKeepOrderAndNonNegativeDelays) {
    recorder.begin(0.0);
    constexpr int PER_HOOK = 20000;
    std::thread pointer([&] {
        for (int i = 0; i < PER_HOOK; ++i)
            recorder.on_move(i, 0, i * 1e-4);
    });
    std::thread keyboard([&] {
        for (int i = 0; i < PER_HOOK; ++i)
            recorder.on_key_press(Key::of_char(U'k'), i * 1e-4 + 5e-5);
    });
    pointer.join();
    keyboard.join();

    std::lock_guard lock(recorder.actions_lock);
    ASSERT_EQ(recorder.recorded_actions.size(), 2u * PER_HOOK);
    int last_x = -1;
    double total = 0.0;
    for (const Action& a : recorder.recorded_actions) {
        const auto& c = a.compact();
        EXPECT_GE(c.delay, 0.0);
        total += c.delay;
        if (c.type == ActionType::MouseMove) {
            EXPECT_EQ(c.x, last_x + 1) << "pointer records out of order";
            last_x = c.x;
        }
    }
    EXPECT_NEAR(total, *recorder.last_event_time, 1e-3);
}

} // namespace
} // namespace mirvane
