#include "engine/recorder.h"

#include <gtest/gtest.h>

#include <thread>

namespace mirvane {
namespace {

struct RecorderTest : ::testing::Test {
    Recorder recorder;

    std::vector<Object> records() {
        std::vector<Object> out;
        auto list = recorder.snapshot();
        for (const Action& a : *list)
            out.push_back(a.to_object());
        return out;
    }
};

TEST_F(RecorderTest, DelaysRunFromTheStartThenFromRecordToRecord) {
    recorder.start(100.0);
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
    recorder.start(0.0);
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
    recorder.start(0.0);
    recorder.on_move(1, 1, 0.1);
    recorder.start(5.0);
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(recorder.stop(), 0u);
    recorder.on_move(1, 1, 5.1);
    EXPECT_EQ(recorder.count(), 0u);
}

// The hook observes from just before the start: what it saw then counts from the start. After
// that, times are taken as they come: an event older than the one before it keeps its place and
// shows as a negative delay, so that a back end that reorders is caught instead of smoothed over.
TEST_F(RecorderTest, EventsBeforeTheStartWaitNothingAndAStepBackShows) {
    recorder.start(10.0);
    recorder.on_move(1, 0, 9.999);
    recorder.on_move(2, 0, 10.5);
    recorder.on_move(3, 0, 10.25);
    recorder.on_move(4, 0, 9.5);
    auto r = records();
    ASSERT_EQ(r.size(), 4u);
    const double expected[] = {0.0, 0.5, -0.25, -0.75};
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i][2].second, Value(std::int64_t(i + 1)));
        EXPECT_EQ(r[i][0].second, Value(expected[i])) << "record " << i;
    }
}

// A hook still logging while the recording stops: what stop() counts is the whole recording.
TEST_F(RecorderTest, StopCountsEveryRecordAndNothingLandsAfterIt) {
    recorder.start(0.0);
    std::atomic<bool> logging{true};
    std::atomic<int> logged{0};
    std::thread hook([&] {
        for (int i = 0; logging; ++i) {
            recorder.on_move(i, 0, i * 1e-6);
            ++logged;
        }
    });
    while (logged < 1000)
        std::this_thread::yield();
    std::size_t counted = recorder.stop();
    int logged_at_stop = logged;
    while (logged < logged_at_stop + 1000)
        std::this_thread::yield();
    logging = false;
    hook.join();
    EXPECT_GE(counted, 1000u);
    EXPECT_EQ(recorder.count(), counted);
    EXPECT_FALSE(recorder.recording());
}

// A snapshot keeps what it saw: logging goes on in the recorder's list, and a new recording or a
// load makes a list of its own.
TEST_F(RecorderTest, SnapshotsAreNotChangedByLaterRecordsRecordingsOrLoads) {
    recorder.start(0.0);
    recorder.on_move(1, 1, 0.1);
    auto while_recording = recorder.snapshot();
    recorder.on_move(2, 2, 0.2);
    recorder.stop();
    auto stopped = recorder.snapshot();
    recorder.start(1.0);
    recorder.on_move(3, 3, 1.1);
    recorder.stop();
    auto second = recorder.snapshot();
    recorder.replace(ActionList{Action::mouse_move(0.0, 4, 4)});

    EXPECT_EQ(while_recording->size(), 1u);
    EXPECT_EQ(stopped->size(), 2u);
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ((*second)[0].compact().x, 3);
    ASSERT_EQ(recorder.snapshot()->size(), 1u);
    EXPECT_EQ((*recorder.snapshot())[0].compact().x, 4);
}

} // namespace
} // namespace mirvane
