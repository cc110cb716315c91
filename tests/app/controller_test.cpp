#include "support/controller_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <thread>

namespace mirvane {
namespace {

using test::FakeHook;
using test::process_events_until;

using ControllerTest = test::ControllerFixture;

TEST_F(ControllerTest, StartsIdleWithItsTextsAndAFixedSize) {
    EXPECT_EQ(root.windowTitle().toStdString(), "Mirvane");
    EXPECT_EQ(status(), "Prêt. (F8: Rec/Stop, F12: Play, F10: Stop Play)");
    EXPECT_EQ(record_button()->text().toStdString(), "🔴 Enregistrer (F8)");
    EXPECT_EQ(play_button()->text().toStdString(), "▶️ Lire (F12)");
    EXPECT_EQ(loop_indefinitely_checkbox()->text().toStdString(), "🔄 Boucle Infinie");
    EXPECT_EQ(repeat_count(), "1");
    EXPECT_FALSE(loop_indefinitely_checkbox()->isChecked());
    expect_controls(true, true, true, true);

    root.adjustSize();
    EXPECT_EQ(root.centralWidget()->size(), QSize(350, 260));
    EXPECT_EQ(root.minimumSize(), root.maximumSize()) << "the window must not be resizable";

    QMenu* menu = root.menuBar()->findChild<QMenu*>("file_menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), "Fichier");
    std::vector<std::string> entries;
    for (QAction* a : menu->actions())
        entries.push_back(a->isSeparator() ? "---"
                                           : a->text().toStdString() + " " + a->shortcut().toString().toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"Sauvegarder Script... Ctrl+S", "Charger Script... Ctrl+O", "---",
                                                 "Quitter Ctrl+Q"}));
}

TEST_F(ControllerTest, EndlessCheckBoxDisablesTheRepeatEntry) {
    loop_indefinitely_checkbox()->click();
    EXPECT_FALSE(loop_entry()->isEnabled());
    loop_indefinitely_checkbox()->click();
    EXPECT_TRUE(loop_entry()->isEnabled());
}

TEST_F(ControllerTest, RecordButtonRecordsWhatTheHooksReport) {
    click_record();
    EXPECT_EQ(status(), "🔴 Enregistrement en cours... (F8 pour arrêter)");
    EXPECT_EQ(record_button()->text().toStdString(), "⏹️ Arrêter (F8)");
    expect_controls(true, false, false, false);

    // One hook observes the pointer and the keyboard together.
    FakeHook* hook = recording_hook();
    ASSERT_NE(hook, nullptr);
    EXPECT_TRUE(hook->started);
    double t0 = monotonic_now();
    hook->pointer.on_move(10, 20, t0 + 0.5);
    hook->pointer.on_click(10, 20, ButtonName::of(PointerButton::Left), true, t0 + 0.75);
    hook->keyboard.on_key_press(Key::of(SpecialKey::F8), t0 + 0.8); // a hotkey: never recorded
    hook->keyboard.on_key_press(Key::of_char(U'a'), t0 + 1.0);
    hook->pointer.on_scroll(10, 20, 0, -1, t0 + 1.5);

    click_record();
    EXPECT_EQ(recording_hook(), nullptr);
    EXPECT_EQ(status(), "Prêt. 4 actions enregistrées.");
    EXPECT_EQ(record_button()->text().toStdString(), "🔴 Enregistrer (F8)");
    expect_controls(true, true, true, true);

    ActionList saved = recorded();
    ASSERT_EQ(saved.size(), 4u);
    Object first = saved[0].to_object();
    EXPECT_EQ(first[1].second, Value("mouse_move"));
    EXPECT_NEAR(first[0].second.as_double(), 0.5, 0.01);
    EXPECT_EQ(saved[2].to_object()[2].second, Value("a"));
    EXPECT_NEAR(saved[2].compact().delay, 0.25, 1e-9);
}

TEST_F(ControllerTest, RecordingThatCannotStartIsRefusedAndKeepsThePreviousList) {
    set_actions({Action::mouse_move(0.1, 1, 2)});
    const std::string loaded = status();
    backend.fail_hook_starts("l'extension RECORD est absente");
    click_record();
    EXPECT_FALSE(recording());
    EXPECT_EQ(dialogs.boxes,
              (std::vector<std::string>{
                  "error|Erreur|Impossible de démarrer l'enregistrement : l'extension RECORD est absente"}));
    EXPECT_EQ(status(), loaded);
    expect_controls(true, true, true, true);
    EXPECT_EQ(recorded().size(), 1u);
}

TEST_F(ControllerTest, ARecordingWhoseHookLosesItsSourceStopsWithWhatItHasAndSaysWhy) {
    click_record();
    FakeHook* hook = recording_hook();
    const double t0 = monotonic_now();
    hook->pointer.on_move(10, 20, t0 + 0.1);
    hook->pointer.on_click(10, 20, ButtonName::of(PointerButton::Left), true, t0 + 0.2);
    // An earlier recording's hook, failing late, is no reason to stop this one.
    HookFailureCallback failure = hook->on_failure;
    click_record();
    click_record();
    hook = recording_hook();
    hook->pointer.on_move(30, 40, monotonic_now());
    std::thread([&] { failure("PipeWire ne répond plus"); }).join();
    QCoreApplication::processEvents();
    ASSERT_TRUE(recording());
    EXPECT_TRUE(dialogs.boxes.empty());

    // This recording's own, told on the hook's thread.
    std::thread([&] { hook->on_failure("PipeWire ne répond plus (Broken pipe)"); }).join();
    ASSERT_TRUE(test::process_events_until([&] { return idle(); }));
    EXPECT_FALSE(recording());
    EXPECT_EQ(recording_hook(), nullptr);
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{"error|Erreur|Enregistrement arrêté : PipeWire ne répond plus "
                                                       "(Broken pipe). Les 1 actions enregistrées jusque-là sont "
                                                       "conservées."}));
    EXPECT_EQ(status(), "Prêt. 1 actions enregistrées.");
    expect_controls(true, true, true, true);
    EXPECT_EQ(recorded().size(), 1u);
}

TEST_F(ControllerTest, WhatARecordingCannotObserveIsSaidOnceWithoutHoldingItUp) {
    backend.recording_unobserved = "Les tapotements du pavé tactile ne sont pas enregistrés.";
    for (int time = 0; time < 2; ++time) {
        click_record();
        EXPECT_TRUE(recording());
        click_record();
    }
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{
                                 "notice|Avertissement|Les tapotements du pavé tactile ne sont pas enregistrés."}));
}

TEST_F(ControllerTest, NewRecordingDropsThePreviousOneAndEmptyRecordingHasNothingToPlay) {
    set_actions({Action::mouse_move(0.1, 1, 2)});
    click_record();
    click_record();
    EXPECT_EQ(status(), "Prêt. 0 actions enregistrées.");
    play_button()->click();
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{"info|Info|Aucune action enregistrée à lire."}));
    EXPECT_FALSE(playing());
}

TEST_F(ControllerTest, EventsAfterStopAreNotRecorded) {
    click_record();
    PointerCallbacks callbacks = recording_hook()->pointer; // a callback already on its way when the stop comes
    click_record();
    callbacks.on_move(1, 1, monotonic_now());
    EXPECT_EQ(recorded().size(), 0u);
}

TEST_F(ControllerTest, HotkeysFollowTheControllerState) {
    press_hotkey(SpecialKey::F8);
    EXPECT_TRUE(recording());
    press_hotkey(SpecialKey::F12); // ignored while recording
    press_hotkey(SpecialKey::F10);
    EXPECT_TRUE(recording());
    EXPECT_TRUE(dialogs.boxes.empty());
    press_hotkey(SpecialKey::F8);
    EXPECT_FALSE(recording());

    press_hotkey(SpecialKey::F12); // idle with nothing recorded: the "Info" box
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{"info|Info|Aucune action enregistrée à lire."}));

    FakeHook* hook = hotkey_hook();
    hook->keyboard.on_key_press(Key::of(SpecialKey::F9), 0.0);
    hook->keyboard.on_key_press(Key::of_char(U'a'), 0.0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(recording());
}

TEST_F(ControllerTest, HotkeysUnavailableAreReportedOnce) {
    m.reset();
    backend.fail_hook_starts("pas de serveur X");
    m = make_controller();
    ASSERT_TRUE(process_events_until([&] { return !dialogs.boxes.empty(); }));
    process_events_until([] { return false; }, 300); // a second box would have come by now
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].find("warning|Avertissement|Les raccourcis globaux F8, F12 et F10 ne sont pas "
                                    "disponibles : pas de serveur X"),
              std::string::npos);
}

} // namespace
} // namespace mirvane
