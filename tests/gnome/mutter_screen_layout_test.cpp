// Where desktop positions land in GNOME's per-monitor streams.
#include "platform/gnome/mutter_screen_layout.h"

#include <gtest/gtest.h>

namespace mirvane {
namespace {

struct Case {
    const char* what;
    std::int32_t x, y;
    const char* stream; // nullptr: no monitor
    double stream_x, stream_y;
};

TEST(MutterScreenLayout, PositionsGoToTheMonitorUnderThemInItsStreamPixels) {
    // A 1920 x 1080 monitor at scale 2 (3840 x 2160 pixels) on the left, a 1280 x 1024 one at
    // scale 1 on its right, lower down, so that the layout has a gap above the right one.
    const std::vector<MonitorStream> streams = {{"left", 0, 0, 1920, 1080, 2.0}, {"right", 1920, 56, 1280, 1024, 1.0}};
    const Case cases[] = {
        {"origin", 0, 0, "left", 0, 0},
        {"scaled", 100, 50, "left", 200, 100},
        {"left monitor's last pixel", 1919, 1079, "left", 3838, 2158},
        {"right monitor's first pixel", 1920, 56, "right", 0, 0},
        {"right monitor", 2000, 600, "right", 80, 544},
        {"in the gap above the right monitor: its top edge", 2500, 10, "right", 580, 0},
        {"beyond the right edge", 5000, 500, "right", 1279, 444},
        {"above and left of everything", -40, -30, "left", 0, 0},
        {"below the left monitor", 300, 2000, "left", 600, 2158},
    };
    for (const Case& c : cases) {
        StreamPoint point = locate(streams, c.x, c.y);
        ASSERT_NE(point.stream, nullptr) << c.what;
        EXPECT_EQ(point.stream->path, c.stream) << c.what;
        EXPECT_DOUBLE_EQ(point.x, c.stream_x) << c.what;
        EXPECT_DOUBLE_EQ(point.y, c.stream_y) << c.what;
    }
    EXPECT_EQ(locate({}, 10, 10).stream, nullptr);
}

} // namespace
} // namespace mirvane
