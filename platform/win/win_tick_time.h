// Event times of the low-level hooks (milliseconds of the system's tick count, 32 bits, wrapping
// about every 49.7 days) placed on the monotonic clock of monotonic_now().
#pragma once

#include <algorithm>
#include <cstdint>

namespace mirvane {

// Maps the times of one stream of events, in the order they arrive, onto monotonic seconds. Built
// from one tick count read together with the monotonic clock, best just as the count has moved on;
// each later time counts from the previous one, so the mapping runs on across the wrap of the
// counter. A step back (at most half the counter's range) is taken as an earlier moment, not as a
// wrap. Not thread-safe: used by the one thread that receives the stream.
class TickTimeMap {
public:
    // How long one count of the tick may last: it moves on every 15.6 ms on a default Windows
    // timer, every millisecond at best.
    static constexpr double TICK_SPAN = 0.016;

    TickTimeMap(std::uint32_t tick_ms, double monotonic_seconds) : last_tick_ms_(tick_ms), origin_(monotonic_seconds) {}

    // `now` is the monotonic clock read when the event reached the hook, which is never before the
    // event. Where the hook is called at once, as it is unless the machine is busy, `now` is the
    // finer reading; it is used as long as it lies within the span of the event's own tick.
    double to_monotonic(std::uint32_t tick_ms, double now) {
        elapsed_ms_ += static_cast<std::int32_t>(tick_ms - last_tick_ms_);
        last_tick_ms_ = tick_ms;
        return std::min(origin_ + static_cast<double>(elapsed_ms_) / 1000.0 + TICK_SPAN, now);
    }

private:
    std::uint32_t last_tick_ms_;
    std::int64_t elapsed_ms_ = 0; // since the reference reading
    double origin_;
};

} // namespace mirvane
