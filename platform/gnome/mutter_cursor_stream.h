// The pointer's position in a GNOME Wayland session, where no client may read it: Mutter's screen
// cast of each monitor, recorded with the pointer sent as metadata beside the frames instead of
// drawn into them, tells where the pointer is each time it moves.
#pragma once

#include "platform/linux/pointer_position_source.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_slot;

namespace mirvane {

class PipeWireCursorReader;

// Used by one thread, its owner. The positions, on the stream's own thread: (x, y) in GNOME's
// logical pixels (those of MutterRemoteDesktop::move_to), `time` when Mutter recorded the move. The
// failure, on one of the stream's own threads: the stream stopped telling the position while it
// should (PipeWire went away, Mutter closed the screen cast) and cannot be opened again.
class MutterCursorStream final : public PointerPositionSource {
public:
    MutterCursorStream(PositionCallback on_position, FailureCallback on_failure);
    // Stops.
    ~MutterCursorStream() override;
    MutterCursorStream(const MutterCursorStream&) = delete;
    MutterCursorStream& operator=(const MutterCursorStream&) = delete;

    // Opens a screen cast session of its own on the session bus, one stream per monitor, and
    // returns once every stream flows (GNOME_STREAM_TIMEOUT of platform/gnome/reply_timeout.h at
    // most for the nodes, as much for the streams); the first call of `on_position` then gives the
    // pointer's current position. Throws HookError with a French reason when GNOME's
    // screen cast, PipeWire or a stream cannot be reached. Does nothing when already started.
    // From then on, when the monitors change (one plugged in, one unplugged, another layout), the
    // session is opened again for the new layout, on a thread of the stream's own.
    void start() override;
    // Closes the streams and ends the session. No callback runs after it returns. Idempotent.
    void stop() override;

private:
    friend struct MonitorsSignal;
    void open_session();
    void close_session();
    void watch_monitors();
    void reader_failed(const std::string& reason); // on the reader's thread
    void report(const std::string& reason);        // the watch thread's end: on_failure_, if any

    PositionCallback on_position_;
    FailureCallback on_failure_;
    // Used by start() and stop(), and between them by the watch thread alone.
    sd_bus* bus_ = nullptr;
    std::string session_; // the screen cast session's object path
    std::unique_ptr<PipeWireCursorReader> reader_;
    bool monitors_changed_ = false; // the watch thread's: Mutter said so since the session opened

    sd_bus* watch_bus_ = nullptr; // the watch thread's connection, for Mutter's MonitorsChanged
    sd_bus_slot* monitors_match_ = nullptr;
    int wake_ = -1; // eventfd: stop() and a reader's failure wake the watch thread
    std::mutex mutex_;
    std::string failure_;   // guarded by mutex_: why the reader stopped, until the watch thread sees it
    bool stopping_ = false; // guarded by mutex_
    std::thread watch_;
};

} // namespace mirvane
