// The pointer's position from the cursor metadata of Mutter's monitor streams (screen casts
// recorded with CastCursor::Metadata), read with libpipewire on a thread of its own. Frames are
// never mapped nor copied: each buffer's metadata is read and the buffer given back at once.
#pragma once

#include "platform/gnome/mutter_screen_layout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct spa_hook;

namespace mirvane {

// A monitor's stream and the PipeWire node that carries it.
struct CursorNode {
    std::uint32_t node_id = 0;
    MonitorStream monitor;
};

class PipeWireCursorReader {
public:
    // Desktop position in GNOME's logical pixels; `time` in seconds on the clock of monotonic_now().
    using PositionCallback = std::function<void(std::int32_t x, std::int32_t y, double time)>;
    // A French reason; at most once, on the reader's thread.
    using FailureCallback = std::function<void(const std::string& reason)>;

    // Connects to PipeWire, to each node, and waits (GNOME_STREAM_TIMEOUT of
    // platform/gnome/reply_timeout.h at most) until each one streams. Then
    // `on_position` runs on the reader's thread whenever the pointer has moved to another
    // position, and `on_failure` if PipeWire goes away or a stream ends (its monitor was unplugged,
    // or Mutter closed the screen cast). Throws HookError with a French reason.
    PipeWireCursorReader(const std::vector<CursorNode>& nodes, PositionCallback on_position,
                         FailureCallback on_failure);
    // Disconnects, and stops and joins the thread: no callback runs after it returns.
    ~PipeWireCursorReader();
    PipeWireCursorReader(const PipeWireCursorReader&) = delete;
    PipeWireCursorReader& operator=(const PipeWireCursorReader&) = delete;

    struct Stream; // one node's stream, used by the PipeWire callbacks

private:
    friend struct Stream;
    void connect(const std::vector<CursorNode>& nodes);
    void wait_until_streaming();
    void report(std::int32_t x, std::int32_t y, double time);
    void fail_once(const std::string& reason);
    static void on_core_error(void* data, std::uint32_t id, int seq, int res, const char* message);
    void close();

    PositionCallback on_position_;
    FailureCallback on_failure_;
    bool streaming_ = false;                  // under the loop's lock: every stream has started, none has ended since
    bool failed_ = false;                     // under the loop's lock
    std::unique_ptr<spa_hook> core_listener_; // on core_, for its errors
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::optional<std::pair<std::int32_t, std::int32_t>> last_; // the last position reported
};

} // namespace mirvane
