#include "engine/spin_margin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace mirvane {
namespace {

// Plays `count` wake-ups of the lateness `late(i)` and returns how many of them came later than
// the margin that was in force when they happened.
int later_than_margin(SpinMargin& margin, int count, const std::function<double(int)>& late) {
    int later = 0;
    for (int i = 0; i < count; ++i) {
        double lateness = late(i);
        if (lateness > margin.margin(0))
            ++later;
        margin.observe_wake_up(lateness);
    }
    return later;
}

TEST(SpinMargin, CoversNineWakeUpsInTenWithinItsBounds) {
    struct Case {
        const char* name;
        std::function<double(int)> late;
    };
    const std::vector<Case> cases = {
        {"spread evenly over 0-100 us", [](int i) { return (i * 37 % 101) * 1e-6; }},
        {"mostly 25 us, one in eight 120 us", [](int i) { return i % 8 == 0 ? 120e-6 : 25e-6; }},
        {"two clusters, 30 and 60 us", [](int i) { return i % 2 == 0 ? 30e-6 : 60e-6; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpinMargin margin;
        later_than_margin(margin, 1000, c.late); // settles
        const int count = 5000;
        int later = later_than_margin(margin, count, c.late);
        EXPECT_GE(later, count * 8 / 100);
        EXPECT_LE(later, count * 12 / 100);
        EXPECT_GE(margin.margin(0), SpinMargin::MIN);
        EXPECT_LE(margin.margin(0), SpinMargin::MAX);
    }
}

TEST(SpinMargin, StaysAtItsBoundsForWakeUpsBeyondThem) {
    SpinMargin punctual, late;
    later_than_margin(punctual, 1000, [](int) { return 0.0; });
    EXPECT_DOUBLE_EQ(punctual.margin(0), SpinMargin::MIN);
    // Wake-ups milliseconds late, as on a loaded machine, do not turn the waits into spinning.
    EXPECT_EQ(later_than_margin(late, 1000, [](int) { return 0.004; }), 1000);
    EXPECT_DOUBLE_EQ(late.margin(0), SpinMargin::MAX);
}

ThreadUsage usage(double cpu, std::int64_t voluntary, std::int64_t involuntary) {
    ThreadUsage u;
    u.cpu_seconds = cpu;
    u.voluntary_switches = voluntary;
    u.involuntary_switches = involuntary;
    return u;
}

TEST(SpinMargin, StopsSpinningForAWhileOnlyAfterALongPreemption) {
    struct Case {
        const char* name;
        double awake, cpu;                   // seconds of the stretch: wall time, processor time
        std::int64_t voluntary, involuntary; // switches during it
        bool stops;
    };
    const std::vector<Case> cases = {
        {"preempted for a time slice", 0.003, 0.0002, 0, 1, true},
        {"preempted twice, 160 us off in all", 0.0004, 0.00024, 0, 2, true},
        {"preempted briefly (the X server ran)", 0.00005, 0.00004, 0, 1, false},
        {"never preempted, all on the processor", 0.0002, 0.0002, 0, 0, false},
        {"off the processor without a preemption", 0.003, 0.0002, 0, 0, false},
        {"blocked (showing a status), preempted too", 0.5, 0.0002, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpinMargin margin;
        const double learnt = margin.margin(0);
        const double from = 100.0, to = from + c.awake;
        margin.observe_awake(from, usage(7.0, 3, 5), to, usage(7.0 + c.cpu, 3 + c.voluntary, 5 + c.involuntary));
        if (!c.stops) {
            EXPECT_DOUBLE_EQ(margin.margin(to), learnt);
            continue;
        }
        EXPECT_EQ(margin.margin(to), 0.0);
        EXPECT_EQ(margin.margin(to + SpinMargin::HOLD * 0.99), 0.0);
        EXPECT_DOUBLE_EQ(margin.margin(to + SpinMargin::HOLD), learnt);
    }
}

TEST(SpinMargin, EachLongPreemptionExtendsTheStopAndTheMarginLearnsMeanwhile) {
    SpinMargin margin;
    const ThreadUsage before = usage(1.0, 0, 0), preempted = usage(1.0001, 0, 1);
    margin.observe_awake(10.0, before, 10.003, preempted);
    margin.observe_awake(10.5, before, 10.503, preempted);
    EXPECT_EQ(margin.margin(10.003 + SpinMargin::HOLD), 0.0);
    // Wake-ups during the stop still teach the margin: punctual ones bring it down.
    later_than_margin(margin, 1000, [](int) { return 0.0; });
    EXPECT_EQ(margin.margin(10.503 + SpinMargin::HOLD * 0.99), 0.0);
    EXPECT_DOUBLE_EQ(margin.margin(10.503 + SpinMargin::HOLD), SpinMargin::MIN);
}

} // namespace
} // namespace mirvane
