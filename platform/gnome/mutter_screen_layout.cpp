#include "platform/gnome/mutter_screen_layout.h"

#include <algorithm>
#include <limits>

namespace mirvane {

StreamPoint locate(const std::vector<MonitorStream>& streams, std::int32_t x, std::int32_t y) {
    StreamPoint best{nullptr};
    double best_distance = std::numeric_limits<double>::infinity();
    for (const MonitorStream& s : streams) {
        if (s.width <= 0 || s.height <= 0)
            continue;
        // The monitor's nearest pixel: its last column and row are x + width - 1 and y + height - 1.
        const double px = std::clamp<double>(x, s.x, s.x + static_cast<double>(s.width) - 1);
        const double py = std::clamp<double>(y, s.y, s.y + static_cast<double>(s.height) - 1);
        const double dx = px - x, dy = py - y;
        const double distance = dx * dx + dy * dy;
        if (distance < best_distance) {
            best_distance = distance;
            best = StreamPoint{&s, (px - s.x) * s.scale, (py - s.y) * s.scale};
        }
    }
    return best;
}

} // namespace mirvane
