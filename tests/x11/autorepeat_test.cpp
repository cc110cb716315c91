#include "engine/player.h"
#include "platform/x11/x11_backend.h"
#include "support/xvfb.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace mirvane {
namespace {

using test::ReceivedEvent;
using test::shared_xvfb;
using test::TestWindow;

std::size_t count_of(const std::string& text, char c) {
    std::size_t n = 0;
    for (char t : text)
        n += t == c;
    return n;
}

// A key held for 1.5 s types a number of characters through the server's autorepeat, and a
// recording of that hold holds the repeated presses. Replaying the recording into a real window
// types the same number, within 2.
TEST(X11Autorepeat, ReplayedHoldTypesAsManyCharactersAsTheOriginal) {
    TestWindow window(shared_xvfb().display_name(), 0, 0, 300, 200, /*detectable_autorepeat=*/true);
    const Key k = Key::of_char(U'k');

    // The original hold, as a hand on the keyboard makes it.
    {
        auto synthesizer = make_x11_synthesizer(shared_xvfb().display_name());
        synthesizer->key(k, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        synthesizer->key(k, false);
        synthesizer->finish();
    }
    std::vector<ReceivedEvent> original = window.events();
    std::size_t original_count = count_of(window.typed_text(), 'k');
    ASSERT_GE(original_count, 5u) << "the server did not autorepeat";

    // What a recording of it holds: every press, and the release, timed as the window saw them.
    ActionList recording;
    unsigned long previous = original.front().time;
    for (const ReceivedEvent& e : original) {
        bool down = e.kind == ReceivedEvent::Kind::KeyDown;
        if (!down && e.kind != ReceivedEvent::Kind::KeyUp)
            continue;
        recording.push_back(Action::key(down, static_cast<double>(e.time - previous) / 1000.0, k));
        previous = e.time;
    }
    ASSERT_EQ(recording.size(), original_count + 1);

    auto synthesizer = make_x11_synthesizer(shared_xvfb().display_name());
    SystemClock clock;
    StopFlag stop;
    Player player(*synthesizer, clock, stop);
    player.play(recording, 1, [](const std::string&) {});

    std::size_t replayed_count = count_of(window.typed_text(), 'k') - original_count;
    EXPECT_LE(std::abs(static_cast<long>(replayed_count) - static_cast<long>(original_count)), 2)
        << "original " << original_count << ", replayed " << replayed_count;
}

} // namespace
} // namespace mirvane
