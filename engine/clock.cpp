#include "engine/clock.h"

#include <chrono>

namespace mirvane {
namespace {

std::chrono::steady_clock::time_point to_time_point(double seconds) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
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
    changed_.wait_until(lock, to_time_point(deadline), [&] { return is_set(); });
    return is_set();
}

bool SystemClock::wait_until(double deadline, StopFlag& stop) {
    if (stop.wait_until(deadline))
        return false;
    return true;
}

} // namespace mirvane
