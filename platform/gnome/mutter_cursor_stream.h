// The pointer's position in a GNOME Wayland session, where no client may read it: Mutter's screen
// cast of each monitor, recorded with the pointer sent as metadata beside the frames instead of
// drawn into them, tells where the pointer is each time it moves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct sd_bus;

namespace mirvane {

class PipeWireCursorReader;

// Used by one thread, its owner.
class MutterCursorStream {
public:
    // Runs on the stream's own thread, each time the pointer has moved to another position. (x, y):
    // desktop position in GNOME's logical pixels (those of MutterRemoteDesktop::move_to). `time`: when
    // Mutter recorded the move, in seconds on the clock of monotonic_now() (engine/clock.h).
    using PositionCallback = std::function<void(std::int32_t x, std::int32_t y, double time)>;

    // Runs on the stream's own thread, at most once per start, when the stream stops telling the
    // position while it should (PipeWire went away, a monitor was unplugged, Mutter closed the
    // screen cast): a French reason.
    using FailureCallback = std::function<void(const std::string& reason)>;

    MutterCursorStream(PositionCallback on_position, FailureCallback on_failure);
    // Stops.
    ~MutterCursorStream();
    MutterCursorStream(const MutterCursorStream&) = delete;
    MutterCursorStream& operator=(const MutterCursorStream&) = delete;

    // Opens a screen cast session of its own on the session bus, one stream per monitor, and
    // returns once every stream flows (within about 10 s); the first call of `on_position` then
    // gives the pointer's current position. Throws HookError with a French reason when GNOME's
    // screen cast, PipeWire or a stream cannot be reached. Does nothing when already started.
    void start();
    // Closes the streams and ends the session. No callback runs after it returns. Idempotent.
    void stop();

private:
    void open_session();

    PositionCallback on_position_;
    FailureCallback on_failure_;
    sd_bus* bus_ = nullptr;
    std::string session_; // the screen cast session's object path
    std::unique_ptr<PipeWireCursorReader> reader_;
};

} // namespace mirvane
