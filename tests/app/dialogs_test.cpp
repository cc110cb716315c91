// Message boxes on Qt's offscreen platform: a box is modal, and the commands that hotkeys post
// run in its event loop.
#include "app/dialogs.h"
#include "support/qt_app.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace mirvane {
namespace {

int open_boxes() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible();
    return count;
}

void close_boxes() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->done(QMessageBox::Ok);
}

// While a box is open, the same box is asked for again (`again`): how many boxes are open then.
int boxes_open_when_asked_again(const std::function<void(QtDialogs&)>& first,
                                const std::function<void(QtDialogs&)>& again) {
    test::qt_app();
    QMainWindow root;
    QtDialogs dialogs(&root);
    int seen = -1;
    QTimer::singleShot(0, [&] {
        // Runs in the first box's loop, or in the second box's if one was opened.
        QTimer::singleShot(0, [&] {
            seen = open_boxes();
            close_boxes();
        });
        again(dialogs);
    });
    first(dialogs);
    return seen;
}

TEST(QtDialogs, TheSameBoxIsNotStackedOnItselfButAnotherIs) {
    auto info = [](const std::string& text) { return [text](QtDialogs& d) { d.information("Info", text); }; };
    EXPECT_EQ(boxes_open_when_asked_again(info("Aucune action enregistrée à lire."),
                                          info("Aucune action enregistrée à lire.")),
              1);
    EXPECT_EQ(boxes_open_when_asked_again(info("Aucune action enregistrée à lire."), info("Rien à sauvegarder.")), 2);
    EXPECT_EQ(boxes_open_when_asked_again(info("x"), [](QtDialogs& d) { d.warning("Info", "x"); }), 2);
    // Once closed, the box opens again.
    EXPECT_EQ(boxes_open_when_asked_again(info("x"), [](QtDialogs&) {}), 1);
    EXPECT_EQ(boxes_open_when_asked_again(info("x"), [](QtDialogs&) {}), 1);
}

} // namespace
} // namespace mirvane
