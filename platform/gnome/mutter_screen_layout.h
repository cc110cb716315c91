// Where a position of the desktop lies in GNOME's screen casts. Mutter takes absolute pointer
// positions relative to one of a session's streams, in that stream's pixels: one stream records each
// monitor, and a desktop position (GNOME's layout, in logical pixels: those of the scripts) is
// sent to the stream of the monitor under it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirvane {

// One monitor's stream: its object path, and the monitor's place in the layout, in logical pixels.
// `scale` is the number of stream pixels per logical pixel (the monitor's scale when GNOME lays
// monitors out in logical pixels, 1 otherwise).
struct MonitorStream {
    std::string path;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    double scale = 1.0;
};

struct StreamPoint {
    const MonitorStream* stream; // null when there is no monitor at all
    double x = 0, y = 0;
};

// The stream and the stream position for desktop position (x, y). A position on no monitor (beyond
// the edges, or in a gap between monitors) goes to the nearest point of the nearest monitor, as
// the pointer itself stops there.
StreamPoint locate(const std::vector<MonitorStream>& streams, std::int32_t x, std::int32_t y);

} // namespace mirvane
