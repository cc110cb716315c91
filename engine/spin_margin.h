// How far before a deadline a precise wait stops sleeping and spins, learnt by the waiting thread.
#pragma once

#include <cstdint>

namespace mirvane {

// What the operating system reports about one thread at one moment: the processor time it has
// used and how often it gave up its processor, by blocking (voluntary) or by being preempted
// (involuntary).
struct ThreadUsage {
    double cpu_seconds = 0;
    std::int64_t voluntary_switches = 0;
    std::int64_t involuntary_switches = 0;
};

// A precise wait sleeps until margin() before its deadline and spins the rest. The margin follows
// a high quantile of how late the thread's sleeps end, so that most sleeps end before the
// deadline, and never exceeds MAX: a loaded machine, where wake-ups come later still, does not
// turn the waits into spinning.
//
// A spin only pays on a processor that nothing else wants. When other threads are waiting for the
// waiting thread's processor, the scheduler charges the spin against the thread's next turns: the
// thread is preempted soon after, typically while it performs the action behind the wait, and gets
// its processor back only after another thread's whole time slice, milliseconds later. So when
// the thread, awake between two sleeps, was kept from its processor for longer than any spin could
// gain, the waits sleep to their deadlines, without a spin, until HOLD seconds have passed without
// that happening again.
class SpinMargin {
public:
    static constexpr double MIN = 20e-6, MAX = 150e-6, START = 100e-6;
    // Kept from its processor this long, the thread has lost more than a spin could gain.
    static constexpr double LONG_PREEMPTION = MAX;
    static constexpr double HOLD = 5.0;

    // Seconds before the deadline to wake at `now`; 0 while the spins are stopped.
    double margin(double now) const { return now < spin_again_at_ ? 0.0 : learnt_; }

    // A sleep meant to end at some moment ended `lateness` seconds after it.
    void observe_wake_up(double lateness);

    // The thread was awake (not sleeping in a wait) from `from_time`, with usage `from`, until
    // `to_time`, with usage `to`; times in seconds on the clock that margin() is asked with. A
    // stretch in which the thread blocked is not a sign of load and is not looked at.
    void observe_awake(double from_time, const ThreadUsage& from, double to_time, const ThreadUsage& to);

private:
    // The margin follows the QUANTILE of the lateness in steps of STEP.
    static constexpr double QUANTILE = 0.9, STEP = 20e-6;
    double learnt_ = START;
    double spin_again_at_ = 0;
};

} // namespace mirvane
