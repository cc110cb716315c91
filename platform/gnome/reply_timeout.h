// How long the GNOME back end waits for the answers a recording's start needs. A compositor that
// does not answer fails a start in about a second, not in sd-bus's 25 (the wait runs on a worker,
// never on the UI thread, and F8 calls it off).
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>

namespace mirvane {

// For a reply to a method call: a small message that a compositor which runs at all answers in
// milliseconds, however busy the machine.
inline constexpr std::chrono::milliseconds GNOME_REPLY_TIMEOUT{1000};
// For work that Mutter and PipeWire do before a stream flows (its node, its format, its first
// frame and the first position): it takes longer the busier the machine, and a busy machine is
// not a broken one.
inline constexpr std::chrono::milliseconds GNOME_STREAM_TIMEOUT{5000};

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
