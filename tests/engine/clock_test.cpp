#include "engine/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace mirvane {
namespace {

// These use the real clock on purpose: what is checked is how SystemClock ends its waits. None
// of them asserts how long anything took beyond "it ended".

TEST(SystemClock, WaitEndsAtItsDeadlineNotBefore) {
    SystemClock clock;
    StopFlag stop;
    for (double delay : {0.0, 0.0003, 0.004}) {
        double deadline = clock.now() + delay;
        EXPECT_TRUE(clock.wait_until(deadline, stop));
        EXPECT_GE(clock.now(), deadline);
    }
}

TEST(SystemClock, PastDeadlineReturnsAtOnce) {
    SystemClock clock;
    StopFlag stop;
    EXPECT_TRUE(clock.wait_until(clock.now() - 10.0, stop));
}

TEST(SystemClock, StopFlagSetBeforehandEndsTheWait) {
    SystemClock clock;
    StopFlag stop;
    stop.set();
    EXPECT_FALSE(clock.wait_until(clock.now() + 3600.0, stop));
}

TEST(SystemClock, StopFromAnotherThreadCutsAnHourLongWaitShort) {
    SystemClock clock;
    StopFlag stop;
    // Far deadlines too: one beyond the clock's integer range must not overflow.
    for (double far : {3600.0, 1e300}) {
        stop.clear();
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stop.set();
        });
        EXPECT_FALSE(clock.wait_until(clock.now() + far, stop));
        stopper.join();
    }
}

TEST(StopFlag, WaitUntilSeesSetAndClear) {
    StopFlag flag;
    EXPECT_FALSE(flag.wait_until(monotonic_now() + 0.001));
    flag.set();
    EXPECT_TRUE(flag.is_set());
    EXPECT_TRUE(flag.wait_until(monotonic_now() + 3600.0));
    flag.clear();
    EXPECT_FALSE(flag);
}

} // namespace
} // namespace mirvane
