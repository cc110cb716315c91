// A recording's hook starts on a worker: with a back end that takes its time (a start held by the
// test), the window goes on answering, F8 calls the start off, and a start that fails says so once.
#include "support/controller_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
    quit_from_the_menu();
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

// The hook delivers a move at once, before the UI thread has been told that the start went well:
// the recording has it, or the start has been called off and the list from before is back.
TEST_F(RecordingStartTest, WhatTheHookDeliversOnceStartedIsRecordedOrGivenBackWithTheStart) {
    // Until the hook has started; the test's thread, the UI thread, runs nothing posted meanwhile.
    auto wait_for_hook_start = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            test::FakeHook* hook = recording_hook();
            if (hook != nullptr && hook->started)
                return true;
            std::this_thread::yield();
        }
        return false;
    };
    for (const bool call_off : {false, true}) {
        SCOPED_TRACE(call_off ? "called off" : "recorded");
        set_actions({Action::mouse_move(0.5, 1, 2)});
        std::shared_ptr<test::Gate> start = backend.hold_recording_starts();
        press_hotkey(HOTKEY_RECORD_TOGGLE, false);
        ASSERT_TRUE(process_events_until([&] { return start->reached(); }));
        backend.open_gates();
        ASSERT_TRUE(wait_for_hook_start());
        backend.move_through_newest_recording_hook(3, 4, monotonic_now());
        EXPECT_EQ(status(), STARTING);
        if (call_off) {
            record_button()->click(); // « Annuler », before the start's report has run
            EXPECT_EQ(status(), "Script chargé : 1 actions.");
            ASSERT_TRUE(process_events_until([&] { return recording_hook() == nullptr; }));
        } else {
            ASSERT_TRUE(process_events_until([&] { return recording(); }));
            press_hotkey(HOTKEY_RECORD_TOGGLE);
            EXPECT_EQ(status(), "Prêt. 1 actions enregistrées.");
        }
        ActionList saved = recorded();
        ASSERT_EQ(saved.size(), 1u);
        Object move = saved[0].to_object();
        EXPECT_EQ(move[1].second, Value("mouse_move"));
        EXPECT_EQ(move[2].second, Value(call_off ? 1 : 3));
        EXPECT_TRUE(dialogs.boxes.empty());
    }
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
