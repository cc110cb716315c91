#include "engine/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace mirvane {
namespace {

// The longest single sleep on the condition variable. Longer waits are made of several, so that a
// far deadline (a hand-edited delay of years) never overflows the clock's integer ticks.
constexpr double LONGEST_SLEEP = 3600.0;

std::chrono::steady_clock::time_point to_time_point(double seconds) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// How late the operating system wakes this thread from a timed sleep, learnt from the waits it has
// made. A precise wait sleeps until `margin()` before its deadline and spins the rest. The margin
// follows a high quantile of the lateness, so that nearly every sleep ends before the deadline, but
// it never exceeds MAX_MARGIN: the spin is then bounded, and a loaded machine, where wake-ups come
// later still, does not turn the waits into spinning (a thread that spins is preempted, and a
// preempted thread comes back later than a sleeping one). With the minimum timer slack, a 150 us
// margin wakes the thread where a 200 us margin would with the default slack of 50 us. It starts
// at twice a typical wake-up lateness with that slack (about 40-50 us on an idle Linux desktop).
class WakeUpLatency {
public:
    double margin() const { return margin_; }
    void observe(double lateness) {
        margin_ += lateness > margin_ ? QUANTILE * STEP : -(1.0 - QUANTILE) * STEP;
        margin_ = std::clamp(margin_, MIN_MARGIN, MAX_MARGIN);
    }

private:
    static constexpr double QUANTILE = 0.98, STEP = 20e-6, MIN_MARGIN = 20e-6, MAX_MARGIN = 150e-6;
    double margin_ = 100e-6;
};

// Per thread: the latency belongs to the waiting thread, and the timer slack is a thread setting.
struct PreciseWaitState {
    WakeUpLatency latency;
    bool slack_set = false;
};
thread_local PreciseWaitState precise_wait_state;

void tighten_timer_slack(PreciseWaitState& state) {
    if (state.slack_set)
        return;
    state.slack_set = true;
#if defined(__linux__)
    // The default slack of 50 us lets the kernel wake a sleeper that much late; 1 ns asks for the
    // timer's own precision. Affects only the calling thread.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

} // namespace

double monotonic_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void StopFlag::set() {
    {
        std::lock_guard lock(mutex_);
        flag_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

void StopFlag::clear() {
    std::lock_guard lock(mutex_);
    flag_.store(false, std::memory_order_release);
}

bool StopFlag::wait_until(double deadline) {
    std::unique_lock lock(mutex_);
    while (!is_set()) {
        double now = monotonic_now();
        if (!(now < deadline)) // also ends a wait for a NaN deadline
            break;
        changed_.wait_until(lock, to_time_point(std::min(deadline, now + LONGEST_SLEEP)));
    }
    return is_set();
}

bool SystemClock::wait_until(double deadline, StopFlag& stop) {
    if (stop.is_set())
        return false;
    double now = monotonic_now();
    if (!(now < deadline))
        return true;

    PreciseWaitState& state = precise_wait_state;
    tighten_timer_slack(state);
    double wake = deadline - state.latency.margin();
    if (now < wake) {
        if (stop.wait_until(wake))
            return false;
        state.latency.observe(monotonic_now() - wake);
    }
    // The last stretch: spin on the clock, still watching the flag.
    while (monotonic_now() < deadline) {
        if (stop.is_set())
            return false;
        cpu_relax();
    }
    return true;
}

} // namespace mirvane
