// Waiting on an sd-bus connection from a thread of its own, which another thread can wake.
#pragma once

#include <cstdint>

struct sd_bus;

namespace mirvane {

enum class BusWait {
    Received, // the bus has something to process, or a timeout of its own has come
    Woken,    // `wake_fd` became readable
    Broken,   // the connection is gone
};

// Processes what `bus` holds (its signal handlers run here), then sleeps until the bus has more,
// its next timeout comes, `wake_fd` (an eventfd, or -1 for none) becomes readable, or `longest`
// microseconds have passed.
BusWait process_and_wait(sd_bus* bus, int wake_fd, std::uint64_t longest = UINT64_MAX);

} // namespace mirvane
