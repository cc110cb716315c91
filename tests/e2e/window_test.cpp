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
    // ... and offered no maximize action nor button (the Motif hints that window managers honour).
    constexpr long FUNCTIONS = 1, DECORATIONS = 2, ALL = 1, MAXIMIZE_FUNCTION = 16, MAXIMIZE_BUTTON = 64;
    std::vector<long> motif = motif_hints(x(), mirvane_window_);
    ASSERT_GE(motif.size(), 3u) << "no _MOTIF_WM_HINTS";
    EXPECT_EQ(motif[0] & (FUNCTIONS | DECORATIONS), FUNCTIONS | DECORATIONS);
    EXPECT_EQ(motif[1] & (ALL | MAXIMIZE_FUNCTION), 0);
    EXPECT_EQ(motif[2] & (ALL | MAXIMIZE_BUTTON), 0);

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

// A message box is centred on the window, wherever the window is, and carries the program's icon.
// Qt leaves room above the box for a title bar of up to 40 pixels that no window manager draws here.
TEST_F(E2eSession, MessageBoxesAreCentredOnTheWindow) {
    ASSERT_TRUE(xdotool({"windowmove", std::to_string(mirvane_window_), "500", "400"}));
    ASSERT_TRUE(wait_until([&] { return geometry_of(x(), mirvane_window_).x == 500; }, 5s));
    ASSERT_TRUE(xdotool({"key", "F12"})); // nothing recorded: an information box
    XWindowId box = 0;
    ASSERT_TRUE(wait_until([&] { return (box = find_toplevel(x(), "Info")) != 0; }, 10s)) << "no box";
    const Geometry window = geometry_of(x(), mirvane_window_), shown = geometry_of(x(), box);
    EXPECT_NEAR(shown.x + shown.width / 2, window.x + window.width / 2, 10);
    const int centred_y = window.y + (window.height - shown.height) / 2;
    EXPECT_GE(shown.y, centred_y - 45);
    EXPECT_LE(shown.y, centred_y + 5);
    EXPECT_TRUE(has_icon(x(), box)) << "the box has no icon";
    ASSERT_TRUE(focus(box));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(wait_until([&] { return find_toplevel(x(), "Info") == 0; }, 5s));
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
