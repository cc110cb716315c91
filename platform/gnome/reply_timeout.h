// How long the GNOME back end waits for any one answer: of the session bus and Mutter to a method
// call, of PipeWire to a stream's start. A compositor that does not answer fails a start in about
// a second, not in sd-bus's 25 (the wait runs on a worker, never on the UI thread).
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>

namespace mirvane {

inline constexpr std::chrono::milliseconds GNOME_REPLY_TIMEOUT{1000};

// sd_bus_open_user, whose method calls (sd_bus_call_method, sd_bus_match_signal's AddMatch) then
// wait GNOME_REPLY_TIMEOUT at most for their reply.
inline int open_user_bus(sd_bus** bus) {
    int r = sd_bus_open_user(bus);
    if (r >= 0)
        r = sd_bus_set_method_call_timeout(
            *bus, static_cast<std::uint64_t>(std::chrono::microseconds(GNOME_REPLY_TIMEOUT).count()));
    return r;
}

} // namespace mirvane
