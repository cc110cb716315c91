// The window's look, read back from the pixels of grabbed widgets in each controller state.
#include "app/look.h"
#include "app/look_pointer_over.h"
#include "app/widget_probes.h"
#include "support/controller_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace mirvane {
namespace {

using namespace test;

// The window as the user sees it: shown, so laid out and polished.
class LookTest : public test::ControllerFixture {
public:
    void SetUp() override {
        ControllerFixture::SetUp();
        root.show();
        QCoreApplication::processEvents();
    }

    void start_long_playback() {
        set_actions({Action::mouse_move(60.0, 1, 1)});
        play_button()->click();
        ASSERT_TRUE(playing());
    }

protected:
    QRect indicator_rect() {
        QStyleOptionButton option;
        option.initFrom(loop_indefinitely_checkbox());
        return loop_indefinitely_checkbox()->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option,
                                                                     loop_indefinitely_checkbox());
    }
};

// ---- Buttons ----

struct ButtonCase {
    const char* name;
    std::function<void(LookTest&)> act;
    const char* button; // its object name
    const char* background;
    const char* text;
};

void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.name;
}

class ButtonLookTest : public LookTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonLookTest, ShowsItsStateColours) {
    const ButtonCase& c = GetParam();
    c.act(*this);
    const QImage image = right_half(shot(widget<QPushButton>(c.button)));
    EXPECT_EQ(most_common(image), c.background);
    EXPECT_EQ(brightest_grey(image), c.text);
}

auto nothing = [](LookTest&) {};
auto record = [](LookTest& t) { t.click_record(); };

INSTANTIATE_TEST_SUITE_P(
    States, ButtonLookTest,
    ::testing::Values(ButtonCase{"IdleRecord", nothing, "record_button", BUTTON_BG, BUTTON_FG},
                      ButtonCase{"IdlePlay", nothing, "play_button", BUTTON_BG, BUTTON_FG},
                      ButtonCase{"PointerOverPlay", [](LookTest& t) { move_pointer(t.play_button(), true); },
                                 "play_button", BUTTON_POINTER_OVER_BG, BUTTON_FG},
                      ButtonCase{"PointerLeftPlay",
                                 [](LookTest& t) {
                                     move_pointer(t.play_button(), true);
                                     move_pointer(t.play_button(), false);
                                 },
                                 "play_button", BUTTON_BG, BUTTON_FG},
                      ButtonCase{"RecordingStopButton", record, "record_button", BUTTON_BG, BUTTON_FG},
                      ButtonCase{"RecordingPlay", record, "play_button", BUTTON_DISABLED_BG, DISABLED_FG},
                      ButtonCase{"RecordingPointerOverDisabledPlay",
                                 [](LookTest& t) {
                                     t.click_record();
                                     move_pointer(t.play_button(), true);
                                 },
                                 "play_button", BUTTON_POINTER_OVER_BG, DISABLED_FG},
                      ButtonCase{"PlayClickedUnderThePointer",
                                 [](LookTest& t) {
                                     move_pointer(t.play_button(), true);
                                     t.start_long_playback();
                                 },
                                 "play_button", BUTTON_POINTER_OVER_BG, DISABLED_FG},
                      ButtonCase{"PointerLeftDisabledPlay",
                                 [](LookTest& t) {
                                     move_pointer(t.play_button(), true);
                                     t.start_long_playback();
                                     move_pointer(t.play_button(), false);
                                 },
                                 "play_button", BUTTON_DISABLED_BG, DISABLED_FG},
                      ButtonCase{"PlayingRecord", [](LookTest& t) { t.start_long_playback(); }, "record_button",
                                 BUTTON_DISABLED_BG, DISABLED_FG}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

TEST_F(LookTest, RecordButtonKeepsItsIdleTextWhilePlaying) {
    start_long_playback();
    EXPECT_EQ(record_button()->text().toStdString(), "🔴 Enregistrer (F8)");
    EXPECT_FALSE(record_button()->isEnabled());
}

// ---- Entry, labels, check box and window ----

TEST_F(LookTest, EntryFieldIsDarkerWhileDisabled) {
    type_repeat_count("EEE"); // horizontal strokes: some pixels take the text colour whole
    QImage image = shot(loop_entry());
    EXPECT_EQ(most_common(image), ENTRY_BG);
    EXPECT_EQ(brightest_grey(image), ENTRY_FG);

    click_record();
    image = shot(loop_entry());
    EXPECT_EQ(most_common(image), ENTRY_DISABLED_BG);
    EXPECT_EQ(brightest_grey(image), DISABLED_FG);
}

TEST_F(LookTest, LabelsCheckBoxAndWindowHaveTheBackgroundAndWhiteText) {
    QLabel* repeat_label = nullptr;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == "Répétitions:")
            repeat_label = label;
    ASSERT_NE(repeat_label, nullptr);
    for (QWidget* widget : {static_cast<QWidget*>(status_label()), static_cast<QWidget*>(repeat_label),
                            static_cast<QWidget*>(loop_indefinitely_checkbox())}) {
        const QImage image = right_half(shot(widget));
        EXPECT_EQ(most_common(image), BG_COLOR) << widget->objectName().toStdString();
        EXPECT_EQ(brightest_grey(image), FG_COLOR) << widget->objectName().toStdString();
    }

    click_record();
    EXPECT_EQ(brightest_grey(right_half(shot(loop_indefinitely_checkbox()))), DISABLED_FG);
    EXPECT_EQ(most_common(right_half(shot(loop_indefinitely_checkbox()))), BG_COLOR);

    // The empty space under the rows, and the window behind everything.
    const QImage window = shot(&root);
    EXPECT_EQ(hex(window.pixel(window.width() / 2, window.height() - 5)), BG_COLOR);
}

TEST_F(LookTest, CheckBoxIndicatorIsButtonColouredAndOnlyItsMarkShowsTheState) {
    const QRect inside = indicator_rect().adjusted(2, 2, -2, -2); // within the border
    auto indicator = [&] { return shot(loop_indefinitely_checkbox(), inside); };
    const QImage unchecked = indicator();
    loop_indefinitely_checkbox()->click();
    const QImage checked = indicator();
    click_record();
    const QImage checked_disabled = indicator();

    for (const QImage& image : {unchecked, checked, checked_disabled})
        EXPECT_EQ(most_common(image), BUTTON_BG);
    EXPECT_GT(count_of(unchecked, BUTTON_BG), count_of(checked, BUTTON_BG) + 10) << "a check mark is visible";
    EXPECT_NE(brightest_grey(checked), brightest_grey(checked_disabled)) << "the mark follows the text colour";
}

TEST_F(LookTest, FontsAreHelveticaTenPointsBoldOnButtons) {
    for (QWidget* widget : root.centralWidget()->findChildren<QWidget*>()) {
        SCOPED_TRACE(widget->metaObject()->className() + (" " + widget->objectName().toStdString()));
        const QFont font = widget->font();
        EXPECT_EQ(font.family().toStdString(), FONT_FAMILY);
        EXPECT_EQ(font.pointSizeF(), FONT_POINT_SIZE);
        const bool button = qobject_cast<QPushButton*>(widget) != nullptr;
        EXPECT_EQ(font.bold(), button);
        EXPECT_EQ(QFontInfo(font).bold(), button) << "the family has a bold face";
    }
    // "▶️" takes its colour emoji form, not a plain triangle from another font.
    const QImage play = shot(play_button());
    int coloured = 0;
    for (int y = 0; y < play.height(); ++y)
        for (int x = 0; x < play.width(); ++x)
            coloured += qRed(play.pixel(x, y)) != qBlue(play.pixel(x, y));
    EXPECT_GT(coloured, 20);

    EXPECT_EQ(root.menuBar()->font().family().toStdString(), FONT_FAMILY);
    EXPECT_EQ(root.menuBar()->findChild<QMenu*>("file_menu")->font().pointSizeF(), FONT_POINT_SIZE);
}

TEST_F(LookTest, ControlsHaveSixPixelsOfPadding) {
    EXPECT_EQ(status_label()->contentsRect(), status_label()->rect().adjusted(PADDING, PADDING, -PADDING, -PADDING));
    EXPECT_EQ(indicator_rect().left(), PADDING);
    // A button is its text and the padding, and the entry's text area starts after its frame and padding.
    const QFontMetrics metrics(play_button()->font());
    EXPECT_EQ(play_button()->height(), metrics.height() + 2 * PADDING);
    QStyleOptionFrame option;
    option.initFrom(loop_entry());
    const QRect text_area = loop_entry()->style()->subElementRect(QStyle::SE_LineEditContents, &option, loop_entry());
    const int frame = loop_entry()->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, loop_entry());
    EXPECT_EQ(text_area.topLeft(), QPoint(frame + PADDING, frame + PADDING));
}

TEST_F(LookTest, EntryIsFiveCharactersWide) {
    QStyleOptionFrame option;
    option.initFrom(loop_entry());
    const QRect text_area = loop_entry()->style()->subElementRect(QStyle::SE_LineEditContents, &option, loop_entry());
    const int five = loop_entry()->fontMetrics().horizontalAdvance("00000");
    // QLineEdit keeps 2 pixels on each side of the text, and the cursor after the last digit takes one.
    EXPECT_EQ(text_area.width(), five + 2 * 2 + 1);
}

TEST_F(LookTest, InsertionCursorIsWhite) {
    root.activateWindow();
    ASSERT_TRUE(process_events_until([&] { return root.isActiveWindow(); }));
    type_repeat_count("");
    loop_entry()->setFocus();
    ASSERT_TRUE(process_events_until([&] { return loop_entry()->hasFocus(); }));

    // The cursor column, from the rectangle that the entry reports to input methods.
    const QRect around = loop_entry()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QRect cursor(around.x() + 5, around.y(), 1, around.height() - 1);
    const QImage focused = shot(loop_entry());
    EXPECT_EQ(count_of(focused.copy(cursor), FG_COLOR), cursor.height());
    EXPECT_EQ(count_of(focused, FG_COLOR), cursor.height()) << "no other white pixel in an empty field";

    loop_entry()->clearFocus();
    const QImage unfocused = shot(loop_entry());
    EXPECT_EQ(count_of(unfocused, FG_COLOR), 0);
    EXPECT_EQ(most_common(unfocused.copy(cursor)), ENTRY_BG);
}

TEST_F(LookTest, WindowIconIsTheProgramsIconAtThreeSizes) {
    const QIcon icon = QApplication::windowIcon();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{48, 48}, {128, 128}, {256, 256}}));
    for (int size : {48, 128, 256}) {
        // The red record dot of mirvane.svg (centre 24, 32 of 64) and the white play triangle (45, 32).
        const QImage image = icon.pixmap(size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(hex(image.pixel(size * 24 / 64, size / 2)), "#E53935") << size;
        EXPECT_EQ(hex(image.pixel(size * 45 / 64, size / 2)), "#FFFFFF") << size;
    }
    EXPECT_EQ(root.windowIcon().cacheKey(), icon.cacheKey());
}

// ---- Menus ----

TEST_F(LookTest, MenuEntriesAndHighlight) {
    QMenu* menu = root.menuBar()->findChild<QMenu*>("file_menu");
    ASSERT_NE(menu, nullptr);
    root.menuBar()->setActiveAction(menu->menuAction());
    ASSERT_TRUE(process_events_until([&] { return menu->isVisible(); }));

    // The menu bar with "Fichier" highlighted while its menu is open.
    const QImage bar = shot(root.menuBar());
    EXPECT_EQ(most_common(bar), BG_COLOR);
    EXPECT_EQ(most_common(shot(root.menuBar(), root.menuBar()->actionGeometry(menu->menuAction()))), BUTTON_BG);

    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    menu->setActiveAction(actions[1]);
    const QImage highlighted = shot(menu, menu->actionGeometry(actions[1]));
    EXPECT_EQ(most_common(highlighted), BUTTON_BG);
    EXPECT_EQ(brightest_grey(highlighted), FG_COLOR);
    const QImage plain = shot(menu, menu->actionGeometry(actions[0]));
    EXPECT_EQ(most_common(plain), BG_COLOR);
    EXPECT_EQ(brightest_grey(plain), FG_COLOR);
    ASSERT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(most_common(shot(menu, menu->actionGeometry(actions[2]))), BG_COLOR);
    EXPECT_FALSE(menu->isTearOffEnabled());
    menu->close();
}

// ---- Theme ----

TEST_F(LookTest, MissingThemeSaysSoOnceAndKeepsThePalette) {
    ::testing::internal::CaptureStdout();
    apply_look(root, "NoSuchStyle");
    const std::string missing = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(missing, std::string(THEME_FALLBACK_LINE) + "\n");
    EXPECT_EQ(missing, "Le thème 'clam' n'est pas disponible, utilisation du thème par défaut.\n");

    EXPECT_EQ(most_common(right_half(shot(play_button()))), BUTTON_BG);
    EXPECT_EQ(most_common(shot(loop_indefinitely_checkbox(), indicator_rect().adjusted(2, 2, -2, -2))), BUTTON_BG);
    EXPECT_EQ(most_common(right_half(shot(status_label()))), BG_COLOR);

    ::testing::internal::CaptureStdout();
    apply_look(root);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower().toStdString(), "fusion");
}

} // namespace
} // namespace mirvane
