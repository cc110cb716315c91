#include "engine/clock.h"

#include "engine/spin_margin.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

#if defined(__linux__)
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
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

// Per thread: the margin belongs to the waiting thread, and the timer slack and time slice are
// thread settings.
struct PreciseWaitState {
    SpinMargin margin;
    bool tuned = false;
    // Since the thread last woke from a wait's sleep, while it has not slept in one again: when
    // it woke and its usage then (only where the system reports usage).
    bool awake_known = false;
    double awake_since = 0;
    ThreadUsage awake_usage{};
};
thread_local PreciseWaitState precise_wait_state;

#if defined(__linux__)
// The kernel's struct sched_attr of sched_setattr(2), in its first version (48 bytes); glibc
// declares neither the structure nor the calls before 2.41.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime, sched_deadline, sched_period;
};

// Asks the scheduler for time slices of `nanoseconds` for the calling thread, where it runs at
// the normal policy. A thread with a short slice gets its processor back sooner when it wakes on a
// busy one (Linux 6.12 and later); its share of processor time is not changed. Other kernels
// ignore the request.
void ask_for_short_slices(std::uint64_t nanoseconds) {
    SchedAttr attr{};
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.sched_policy != SCHED_OTHER)
        return;
    attr.size = sizeof attr;
    attr.sched_flags = 0;
    attr.sched_runtime = nanoseconds;
    syscall(SYS_sched_setattr, 0, &attr, 0);
}
#endif

// Settings of the waiting thread for precise waits, made on its first wait. Linux only.
void tune_thread(PreciseWaitState& state) {
    if (state.tuned)
        return;
    state.tuned = true;
#if defined(__linux__)
    // The default slack of 50 us lets the kernel wake a sleeper that much late; 1 ns asks for the
    // timer's own precision. Affects only the calling thread.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // The shortest slice the kernel grants (0.1 ms): the thread runs for microseconds at each
    // wake-up, and without it, on a processor that others keep busy, a wake-up can wait for the
    // running thread's slice of several milliseconds.
    ask_for_short_slices(100000);
#endif
}

// The calling thread's usage, where the system reports it for one thread (Linux); elsewhere
// nothing, and the waits then always spin their margin.
std::optional<ThreadUsage> thread_usage() {
#if defined(__linux__)
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0)
        return std::nullopt;
    ThreadUsage u;
    u.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    u.voluntary_switches = usage.ru_nvcsw;
    u.involuntary_switches = usage.ru_nivcsw;
    return u;
#else
    return std::nullopt;
#endif
}

// The thread goes to sleep in a wait: the margin learns how its stretch awake went.
void close_awake_stretch(PreciseWaitState& state, double now) {
    if (!state.awake_known)
        return;
    state.awake_known = false;
    if (std::optional<ThreadUsage> usage = thread_usage())
        state.margin.observe_awake(state.awake_since, state.awake_usage, now, *usage);
}

// The thread has woken from a wait's sleep.
void open_awake_stretch(PreciseWaitState& state, double now) {
    std::optional<ThreadUsage> usage = thread_usage();
    state.awake_known = usage.has_value();
    state.awake_since = now;
    if (usage)
        state.awake_usage = *usage;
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
    tune_thread(state);
    double wake = deadline - state.margin.margin(now);
    if (now < wake) {
        close_awake_stretch(state, now);
        if (stop.wait_until(wake))
            return false;
        now = monotonic_now();
        state.margin.observe_wake_up(now - wake);
        open_awake_stretch(state, now);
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
