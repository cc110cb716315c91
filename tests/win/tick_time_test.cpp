// Hook event times (a 32-bit millisecond tick count) placed on the monotonic clock.
#include "platform/win/win_tick_time.h"

#include <gtest/gtest.h>

namespace mirvane {
namespace {

TEST(TickTimeMap, MapsTicksOntoMonotonicSeconds) {
    struct Case {
        const char* name;
        std::uint32_t reference_tick;
        std::vector<std::uint32_t> ticks;
        std::vector<double> arrivals; // monotonic readings when each event reached the hook
        std::vector<double> times;
    };
    constexpr double span = TickTimeMap::TICK_SPAN;
    const Case cases[] = {
        // A hook called at once: the arrival, which lies within the event's tick.
        {"prompt", 1000, {1000, 1005, 1020}, {100.001, 100.0051, 100.030}, {100.001, 100.0051, 100.030}},
        // A hook called late: the end of the event's tick at most.
        {"late", 1000, {1005, 1010}, {100.5, 100.6}, {100.005 + span, 100.010 + span}},
        // Across the wrap of the counter.
        {"wrap", 0xFFFFFFF0u, {0xFFFFFFFAu, 4u}, {200.0, 200.0}, {100.010 + span, 100.020 + span}},
        // A time a little before the previous one is an earlier moment.
        {"step back", 5000, {5100, 5090}, {200.0, 200.0}, {100.100 + span, 100.090 + span}},
        // A time in the future (a program may inject any) is taken as the arrival.
        {"future", 5000, {9000}, {100.002}, {100.002}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickTimeMap map(c.reference_tick, 100.0);
        for (std::size_t i = 0; i < c.ticks.size(); ++i)
            EXPECT_NEAR(map.to_monotonic(c.ticks[i], c.arrivals[i]), c.times[i], 1e-9) << i;
    }
}

} // namespace
} // namespace mirvane
