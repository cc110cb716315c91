// A recording's hook starts on a worker: with a back end that takes its time (a start held by the
// test), the window goes on answering, F8 calls the start off, and a start that fails says so once.
#include "support/controller_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace mirvane {
namespace {

using test::process_events_until;
using RecordingStartTest = test::ControllerFixture;

constexpr const char* STARTING = "⏳ Démarrage de l'enregistrement... (F8 pour annuler)";
constexpr const char* RECORDING = "🔴 Enregistrement en cours... (F8 pour arrêter)";

TEST_F(RecordingStartTest, TheWindowAnswersWhileTheHookTakesItsTimeToStart) {
    std::shared_ptr<test::Gate> start = backend.hold_recording_starts();
    press_hotkey(HOTKEY_RECORD_TOGGLE, false);
    ASSERT_TRUE(process_events_until([&] { return start->reached(); }));
    EXPECT_EQ(status(), STARTING);
    EXPECT_EQ(record_button()->text().toStdString(), "⏹️ Annuler (F8)");
    expect_controls(true, false, false, false);

    // The event loop turns: something posted meanwhile runs, and Quitter ends the loop, all while
    // the hook is still starting.
    bool posted_ran = false;
    QTimer::singleShot(0, &root, [&] { posted_ran = true; });
    EXPECT_TRUE(process_events_until([&] { return posted_ran; }));
    QAction* quit = nullptr;
    for (QAction* action : widget<QMenu>("file_menu")->actions())
        if (action->text() == "Quitter")
            quit = action;
    ASSERT_NE(quit, nullptr);
    QTimer::singleShot(0, quit, &QAction::trigger);
    QTimer not_quit;
    not_quit.setSingleShot(true);
    QObject::connect(&not_quit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    not_quit.start(10000);
    EXPECT_EQ(QApplication::exec(), 0) << "Quitter did not end the event loop";
    EXPECT_TRUE(start->reached()) << "the start was not held throughout";
    EXPECT_EQ(status(), STARTING);

    start->open();
    ASSERT_TRUE(process_events_until([&] { return status() == RECORDING; }));
    EXPECT_TRUE(recording());
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(RecordingStartTest, F8DuringTheStartCallsItOff) {
    set_actions({Action::mouse_move(0.5, 1, 2)});
    std::shared_ptr<test::Gate> start = backend.hold_recording_starts();
    press_hotkey(HOTKEY_RECORD_TOGGLE, false);
    ASSERT_TRUE(process_events_until([&] { return start->reached(); }));
    press_hotkey(HOTKEY_RECORD_TOGGLE);
    EXPECT_EQ(status(), "Script chargé : 1 actions.");
    expect_controls(true, true, true, true);

    // The start ends late: its hook is stopped and dropped, and nothing else changes.
    backend.open_gates();
    ASSERT_TRUE(process_events_until([&] { return recording_hook() == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), "Script chargé : 1 actions.");
    EXPECT_FALSE(recording());
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(recorded().size(), 1u) << "the script was dropped by a start called off";

    press_hotkey(HOTKEY_RECORD_TOGGLE);
    EXPECT_EQ(status(), RECORDING);
}

// F8 pressed five times while a start that will fail takes its time: start, call off, start, call
// off, start. The start asked for second is called off before it begins, the first one's failure is too late to
// matter, and the last one's is said once.
TEST_F(RecordingStartTest, AStartThatFailsSaysSoOnceHoweverManyF8WerePressed) {
    ASSERT_NE(hotkey_hook(), nullptr); // started before the hooks fail
    backend.fail_hook_starts("GNOME ne répond pas");
    std::shared_ptr<test::Gate> start = backend.hold_recording_starts();
    press_hotkey(HOTKEY_RECORD_TOGGLE, false);
    ASSERT_TRUE(process_events_until([&] { return start->reached(); }));
    for (int press = 1; press < 5; ++press)
        press_hotkey(HOTKEY_RECORD_TOGGLE, false);
    EXPECT_EQ(status(), STARTING);
    start->open();
    ASSERT_TRUE(process_events_until([&] { return !dialogs.boxes.empty() && idle(); }));
    process_events_until([&] { return dialogs.boxes.size() > 1; }, 300); // a second box would have come by now
    EXPECT_EQ(dialogs.boxes,
              (std::vector<std::string>{"error|Erreur|Impossible de démarrer l'enregistrement : GNOME ne répond pas"}));
    EXPECT_EQ(status(), "Prêt. (F8: Rec/Stop, F12: Play, F10: Stop Play)");
    std::lock_guard lock(backend.mutex);
    EXPECT_EQ(backend.recording_hooks_created, 2);
}

} // namespace
} // namespace mirvane
