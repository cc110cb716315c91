// Reaching the window's controls without the pointer or without sight, with the look unchanged.
#include "app/look.h"
#include "app/widget_probes.h"
#include "engine/player.h"
#include "support/controller_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace mirvane {
namespace {

using namespace test;

// The window shown, so laid out and polished, and active, so that it has the keyboard.
class AccessibilityTest : public ControllerFixture {
public:
    void SetUp() override {
        ControllerFixture::SetUp();
        root.show();
        root.activateWindow();
        ASSERT_TRUE(process_events_until([&] { return root.isActiveWindow(); }));
    }
    // The status line as a command shows it.
    void show_status(const std::string& text) {
        status_label()->setText(QString::fromStdString(text));
        status_label()->repaint();
    }
};

TEST_F(AccessibilityTest, RepeatFieldIsNamedByItsLabel) {
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(loop_entry());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_EQ(field->text(QAccessible::Name).toStdString(), "Répétitions:");
}

// The pixel one in from the left edge, halfway down: on the focus frame when there is one.
QRgb edge_pixel(const QImage& image) {
    return image.pixel(1, image.height() / 2);
}

TEST_F(AccessibilityTest, KeyboardFocusFramesTheButtonAtThreeToOneAndAClickDoesNot) {
    record_button()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(process_events_until([&] { return record_button()->hasFocus(); }));
    EXPECT_EQ(hex(edge_pixel(shot(record_button()))), BUTTON_BG) << "focus given by a click shows no frame";

    press_key(record_button(), Qt::Key_Tab);
    ASSERT_TRUE(play_button()->hasFocus());
    for (bool pointer_over : {false, true}) {
        move_pointer(play_button(), pointer_over);
        const QImage image = shot(play_button());
        const std::string background = pointer_over ? BUTTON_POINTER_OVER_BG : BUTTON_BG;
        EXPECT_EQ(most_common(image), background);
        EXPECT_EQ(hex(edge_pixel(image)), FOCUS_FRAME_COLOR);
        EXPECT_GE(contrast(edge_pixel(image), QColor(background.c_str()).rgb()), 3.0) << background;
        EXPECT_EQ(hex(edge_pixel(shot(record_button()))), BUTTON_BG) << "only the focused button is framed";
    }
}

TEST_F(AccessibilityTest, AltFOpensTheFileMenu) {
    QMenu* menu = root.menuBar()->findChild<QMenu*>("file_menu");
    ASSERT_NE(menu, nullptr);
    loop_entry()->setFocus();
    ASSERT_TRUE(process_events_until([&] { return loop_entry()->hasFocus(); }));

    press_key(loop_entry(), Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(process_events_until([&] { return menu->isVisible(); }));
    EXPECT_EQ(repeat_count(), "1") << "the key is not typed into the field";
    EXPECT_EQ(menu->title().toStdString(), "Fichier");
    menu->close();
}

TEST_F(AccessibilityTest, LongStatusIsElidedInTheMiddleWithTheWholeTextAsTooltip) {
    const std::string whole =
        "Script sauvegardé : un_nom_de_script_assez_long_pour_voir_la_coupure_des_deux_cotes.json";
    show_status(whole);
    EXPECT_EQ(status(), whole);
    EXPECT_EQ(status_label()->toolTip().toStdString(), whole);
    const QImage long_text = shot(status_label());

    // What the label should show: the start and the end of the text, joined by an ellipsis.
    const QString elided =
        QFontMetrics(status_label()->font())
            .elidedText(QString::fromStdString(whole), Qt::ElideMiddle, status_label()->contentsRect().width());
    ASSERT_TRUE(elided.startsWith("Script sauvegardé : un_")) << elided.toStdString();
    ASSERT_TRUE(elided.endsWith("cotes.json")) << elided.toStdString();
    ASSERT_TRUE(elided.contains(QChar(0x2026)));
    show_status(elided.toStdString());
    EXPECT_EQ(status_label()->toolTip().toStdString(), "") << "a text that fits has no tooltip";
    EXPECT_TRUE(long_text == shot(status_label())) << "the long text is painted as its elided form";
}

// The closing status of a long run with actions that could not be played is read whole: the count
// goes on a second line, for which the status line always has room, so the rows below stay put.
TEST_F(AccessibilityTest, TheWholeClosingStatusIsShownAndMovesNothing) {
    const int play_top = play_button()->mapTo(&root, QPoint(0, 0)).y();
    const int label_height = status_label()->height();
    const std::string texts[] = {
        closing_status({.total_actions_played = 1000000, .elapsed = 6543.21, .not_played = 1}),
        closing_status({.total_actions_played = 1000000, .elapsed = 6543.21, .not_played = 999999}),
        closing_status({.stopped = true, .total_actions_played = 1000000, .not_played = 999999}),
    };
    for (const std::string& text : texts) {
        show_status(text);
        EXPECT_EQ(status(), text);
        EXPECT_EQ(status_label()->toolTip().toStdString(), "") << "nothing elided: " << text;
        const QFontMetrics metrics(status_label()->font());
        const QString whole = QString::fromStdString(text);
        EXPECT_GE(status_label()->contentsRect().height(), metrics.boundingRect(QRect(), 0, whole).height()) << text;
        EXPECT_EQ(play_button()->mapTo(&root, QPoint(0, 0)).y(), play_top);
        EXPECT_EQ(status_label()->height(), label_height);
    }
}

} // namespace
} // namespace mirvane
