// Where the pointer is in a Wayland session, where no client may read it: each compositor tells it
// its own way (GNOME through its screen cast, KWin through a script of its own). A recording's
// hook merges these positions with the evdev devices' events (evdev_input_hook.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mirvane {

// Used by one thread, its owner.
class PointerPositionSource {
public:
    // Runs on a thread of the source's own, each time the pointer has moved. (x, y): desktop
    // position in the compositor's logical pixels (those its synthesizer moves to). `time`: when
    // the compositor told it, in seconds on the clock of monotonic_now() (engine/clock.h).
    using PositionCallback = std::function<void(std::int32_t x, std::int32_t y, double time)>;
    // Runs on a thread of the source's own, at most once per start, when the positions stop while
    // they should (the compositor or the bus went away): a French reason.
    using FailureCallback = std::function<void(const std::string& reason)>;

    virtual ~PointerPositionSource() = default;

    // Starts telling the positions, and returns once they flow: the first call of the position
    // callback then gives the pointer's current position. Throws HookError with a French reason.
    // Does nothing when already started.
    virtual void start() = 0;
    // Stops telling them. No callback runs after it returns. Idempotent.
    virtual void stop() = 0;
};

// Makes the source of a compositor, which calls `on_position` and `on_failure`.
using PointerPositionSourceFactory = std::function<std::unique_ptr<PointerPositionSource>(
    PointerPositionSource::PositionCallback on_position, PointerPositionSource::FailureCallback on_failure)>;

} // namespace mirvane
