// Time in seconds on the monotonic clock, a stop flag that wakes waiters, and precise waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace mirvane {

// Seconds on the monotonic high-resolution clock (std::chrono::steady_clock).
double monotonic_now();

// An atomic flag that a waiting thread sees at once: set() wakes every wait_until().
class StopFlag {
public:
    void set();
    void clear();
    bool is_set() const { return flag_.load(std::memory_order_acquire); }
    explicit operator bool() const { return is_set(); }

    // Blocks until the flag is set or `deadline` (monotonic seconds) has passed, with the
    // operating system's coarse timer. Returns true when the flag is set.
    bool wait_until(double deadline);

private:
    std::atomic<bool> flag_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;
    // Waits until `deadline` (seconds on this clock) or until `stop` is set, whichever comes first.
    // Returns true when the deadline was reached, false when the wait was cut short by `stop`.
    virtual bool wait_until(double deadline, StopFlag& stop) = 0;
};

// The real clock: monotonic_now(), and waits that end within microseconds of their deadline.
// wait_until sleeps on the stop flag until shortly before the deadline, then spins the last stretch:
// at most 150 microseconds, less when the system wakes the thread more punctually, and none while
// other threads compete for the waiting thread's processor (SpinMargin, learnt per thread). On its
// first wait it sets the calling thread's timer slack and time slice to the minimum (Linux). A
// stop request ends the wait at once, in either phase. Any number of threads may wait at the same
// time.
class SystemClock final : public Clock {
public:
    double now() override { return monotonic_now(); }
    bool wait_until(double deadline, StopFlag& stop) override;
};

} // namespace mirvane
