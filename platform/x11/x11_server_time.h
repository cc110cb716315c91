// X server timestamps (milliseconds, 32 bits, wrapping about every 49.7 days) placed on the
// monotonic clock of monotonic_now().
#pragma once

#include <cstdint>

namespace mirvane {

// Maps the timestamps of one stream of events, in the order they arrive, onto monotonic seconds.
// Built from one server time read together with the monotonic clock; each later timestamp counts
// from the previous one, so the mapping runs on across the wrap of the 32-bit counter. A step
// back (at most half the counter's range) is taken as an earlier moment, not as a wrap.
// Not thread-safe: used by the one thread that receives the stream.
class ServerTimeMap {
public:
    ServerTimeMap(std::uint32_t server_ms, double monotonic_seconds)
        : last_server_ms_(server_ms), origin_(monotonic_seconds) {}

    double to_monotonic(std::uint32_t server_ms) {
        elapsed_ms_ += static_cast<std::int32_t>(server_ms - last_server_ms_);
        last_server_ms_ = server_ms;
        return origin_ + static_cast<double>(elapsed_ms_) / 1000.0;
    }

private:
    std::uint32_t last_server_ms_;
    std::int64_t elapsed_ms_ = 0; // since the reference reading
    double origin_;
};

} // namespace mirvane
