#include "engine/playback_step.h"

#include <gtest/gtest.h>

#include <limits>

namespace mirvane {
namespace {

Action generic_move(Value delay) {
    return Action::from_object(Object{{"delay", std::move(delay)}, {"type", "mouse_move"}, {"x", 1}, {"y", 2}});
}

// One rule for delays too large to be meant: NaN, the infinities and anything beyond a day skip the
// record (no wait, no event); everything up to a day waits as written.
TEST(PlaybackStep, DelaysBeyondADayOrNotFiniteSkipTheRecord) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        Action record;
        double wait; // the step's delay
        bool played; // record_step gives the move
    };
    const Case cases[] = {
        {"ordinary", generic_move(0.25), 0.25, true},
        {"whole number", generic_move(3), 3.0, true},
        {"exactly a day", generic_move(MAX_RECORD_DELAY), MAX_RECORD_DELAY, true},
        {"just over a day", generic_move(MAX_RECORD_DELAY + 0.001), 0.0, false},
        {"a day as an integer plus one", generic_move(std::int64_t{86401}), 0.0, false},
        {"1e308", generic_move(1e308), 0.0, false},
        {"Infinity (1e400 as read)", generic_move(infinity), 0.0, false},
        {"-Infinity", generic_move(-infinity), 0.0, false},
        {"NaN", generic_move(std::numeric_limits<double>::quiet_NaN()), 0.0, false},
        {"integer beyond 64 bits", generic_move(BigInteger{"1" + std::string(30, '0')}), 0.0, false},
        {"recorder's form with an endless delay", Action::mouse_move(infinity, 1, 2), 0.0, false},
        {"recorder's form, 1e308", Action::mouse_move(1e308, 1, 2), 0.0, false},
        {"recorder's form, ordinary", Action::mouse_move(0.5, 1, 2), 0.5, true},
        {"negative: no wait", generic_move(-1.5), 0.0, true},
        {"text: no wait", generic_move("soon"), 0.0, true},
        {"missing: no wait", Action::from_object(Object{{"type", "mouse_move"}, {"x", 1}, {"y", 2}}), 0.0, true},
        {"with a large member of its own",
         Action::from_object(
             Object{{"delay", 0.25}, {"big", Array(100000, Value(1))}, {"type", "mouse_move"}, {"x", 1}, {"y", 2}}),
         0.25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(has_playable_delay(c.record), c.played);
        PlaybackStep step = record_step(c.record);
        EXPECT_EQ(step.delay, c.wait);
        EXPECT_EQ(step.kind, c.played ? PlaybackStep::Kind::Move : PlaybackStep::Kind::Nothing);
        if (c.played) {
            EXPECT_EQ(step.x, 1);
            EXPECT_EQ(step.y, 2);
        }
    }
}

} // namespace
} // namespace mirvane
