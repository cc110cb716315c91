// The window as the X server has it: title, size hints and the colours on screen.
#include "e2e/session.h"

namespace mirvane::e2e {
namespace {

TEST_F(E2eSession, WindowHasItsTitleAFixedSizeAndItsDarkColoursOnScreen) {
    EXPECT_EQ(wm_name(x(), mirvane_window_), "Mirvane");
    EXPECT_EQ(utf8_title(x(), mirvane_window_), "Mirvane");

    // Fixed size: the window manager is told that the smallest and largest sizes are its size.
    Geometry window = geometry_of(x(), mirvane_window_);
    EXPECT_EQ(window.width, 350);
    SizeHints hints = size_hints_of(x(), mirvane_window_);
    ASSERT_TRUE(hints.min_size.has_value()) << "WM_NORMAL_HINTS has no minimum size";
    ASSERT_TRUE(hints.max_size.has_value()) << "WM_NORMAL_HINTS has no maximum size";
    EXPECT_EQ(*hints.min_size, *hints.max_size);
    EXPECT_EQ(*hints.min_size, std::pair(window.width, window.height));

    // The background covers most of the window, the empty space below the controls included.
    Screenshot shot;
    std::vector<Box> areas;
    wait_until(
        [&] {
            shot = mirvane_screenshot();
            areas = areas_of(shot, BUTTON_BG, 50);
            return areas.size() == 4;
        },
        5s);
    ASSERT_FALSE(shot.pixels.empty()) << "no screenshot of the window";
    EXPECT_EQ(colour_name(shot.most_common()), colour_name(BG_COLOR));
    EXPECT_EQ(colour_name(shot.at(shot.width / 2, shot.height - 10)), colour_name(BG_COLOR));

    // The two largest areas in the buttons' colour are the Record and Play buttons, side by side in
    // one row; the repeat-count field and the check box's indicator below them share that colour.
    ASSERT_EQ(areas.size(), 4u) << "expected two buttons, the repeat-count field and the check box's indicator";
    Box record = areas[0].left < areas[1].left ? areas[0] : areas[1];
    Box play = areas[0].left < areas[1].left ? areas[1] : areas[0];
    EXPECT_EQ(record.top, play.top);
    EXPECT_EQ(record.bottom, play.bottom);
    EXPECT_LT(record.right, play.left);
    EXPECT_GE(record.width(), 60);
    EXPECT_GE(record.height(), 20);
    for (const Box& below : {areas[2], areas[3]})
        EXPECT_GT(below.top, record.bottom);
    // White text: the menu, the status line, the buttons and the labels.
    EXPECT_GT(shot.count(0xFFFFFF), 100u);
}

// Mirvane takes no arguments: options that Qt itself would act on change nothing.
class E2eSessionWithQtOptions : public E2eSession {
protected:
    std::vector<std::string> program_arguments() const override { return {"-qwindowgeometry", "+200+150", "-reverse"}; }
};

TEST_F(E2eSessionWithQtOptions, CommandLineIsIgnored) {
    // Without a window manager the window stays where the program puts it: the top-left corner.
    Geometry window = geometry_of(x(), mirvane_window_);
    EXPECT_EQ(window.x, 0);
    EXPECT_EQ(window.y, 0);
}

} // namespace
} // namespace mirvane::e2e
