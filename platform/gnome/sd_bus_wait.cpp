#include "platform/gnome/sd_bus_wait.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace mirvane {

BusWait process_and_wait(sd_bus* bus, int wake_fd, std::uint64_t longest) {
    int r = 0;
    while ((r = sd_bus_process(bus, nullptr)) > 0) {
    }
    if (r < 0)
        return BusWait::Broken;
    std::uint64_t timeout = 0;
    sd_bus_get_timeout(bus, &timeout);
    std::uint64_t wait_us = longest;
    if (timeout != UINT64_MAX) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts); // sd-bus's timeouts are on this clock, in µs
        const std::uint64_t now = static_cast<std::uint64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
        wait_us = std::min(wait_us, timeout <= now ? 0 : timeout - now);
    }
    const int wait_ms =
        wait_us == UINT64_MAX ? -1 : static_cast<int>(std::min<std::uint64_t>(wait_us / 1000 + 1, 60000));
    pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}, {wake_fd, POLLIN, 0}};
    if (poll(fds, wake_fd >= 0 ? 2 : 1, wait_ms) < 0 && errno != EINTR)
        return BusWait::Broken;
    if (wake_fd >= 0 && fds[1].revents != 0)
        return BusWait::Woken;
    return BusWait::Received;
}

} // namespace mirvane
