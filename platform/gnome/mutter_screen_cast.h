// Screen casts of GNOME's monitors, over D-Bus: what Mutter says of its logical monitors, and one
// RecordMonitor stream per monitor in a screen cast session. Shared by the remote desktop session
// (whose absolute pointer positions are relative to a stream) and the cursor stream (which reads
// the pointer's position from the streams' cursor metadata).
#pragma once

#include "platform/gnome/mutter_screen_layout.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct sd_bus;

namespace mirvane {

// A French reason; each caller turns it into the error of its own interface.
class ScreenCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// RecordMonitor's "cursor-mode": how the pointer appears in a stream.
enum class CastCursor : std::uint32_t {
    Hidden = 0,
    Embedded = 1, // drawn into the frames
    Metadata = 2, // not drawn; its position and image travel in each buffer's SPA_META_Cursor
};

// Asks Mutter (on `bus`) to record each logical monitor in screen cast session `session` (an
// object path), the pointer shown as `cursor`. Returns the streams, each with its monitor's place
// in the layout and scale. Throws ScreenCastError.
std::vector<MonitorStream> record_monitors(sd_bus* bus, const std::string& session, CastCursor cursor);

} // namespace mirvane
