// Server timestamps onto the monotonic clock, across the wrap of the 32-bit millisecond counter.
#include "platform/x11/x11_server_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvane {
namespace {

TEST(ServerTimeMap, CountsOnFromTheReferenceAcrossTheWrap) {
    struct Case {
        std::uint32_t reference_ms;
        std::vector<std::uint32_t> stamps;
        std::vector<double> expected; // seconds after the reference's monotonic reading
    };
    const Case cases[] = {
        {1000, {1000, 1010, 1500}, {0.0, 0.010, 0.5}},
        {1000, {999, 1003}, {-0.001, 0.003}},                                    // an event just before the start
        {0xFFFFFFF0u, {0xFFFFFFFFu, 0x00000005u, 0x10u}, {0.015, 0.021, 0.032}}, // the counter wraps
        {0x00000005u, {0xFFFFFFFBu}, {-0.010}},                                  // a step back over the wrap
        {0,
         {0x40000000u, 0x80000000u, 0xC0000000u, 0x00000001u}, // long runs, a wrap among them
         {1073741.824, 2147483.648, 3221225.472, 4294967.297}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference_ms);
        const double origin = 500.0;
        ServerTimeMap map(c.reference_ms, origin);
        for (std::size_t i = 0; i < c.stamps.size(); ++i)
            EXPECT_NEAR(map.to_monotonic(c.stamps[i]) - origin, c.expected[i], 1e-6) << "stamp " << i;
    }
}

} // namespace
} // namespace mirvane
