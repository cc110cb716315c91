#include "support/controller_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace mirvane {
namespace {

using test::process_events_until;
// Whatever the hotkeys did, the controller is in exactly one state and the controls show it.
class HotkeyStormTest : public test::ControllerFixture {
protected:
    void expect_consistent() {
        const bool playing = this->playing(), recording = this->recording() && record_button()->isEnabled();
        const bool starting = status().starts_with("⏳ Démarrage"), stopping = status().starts_with("⏳ Arrêt");
        ASSERT_LE(int{playing} + int{recording} + int{starting} + int{stopping}, 1) << status();
        const bool idle = !playing && !recording && !starting && !stopping;
        EXPECT_EQ(record_button()->text().toStdString(), starting                ? "⏹️ Annuler (F8)"
                                                         : recording || stopping ? "⏹️ Arrêter (F8)"
                                                                                 : "🔴 Enregistrer (F8)");
        EXPECT_EQ(record_button()->isEnabled(), idle || starting || recording);
        EXPECT_EQ(play_button()->isEnabled(), idle);
        EXPECT_EQ(loop_indefinitely_checkbox()->isEnabled(), idle);
        EXPECT_EQ(loop_entry()->isEnabled(), idle);
        if (recording) {
            EXPECT_NE(recording_hook(), nullptr);
        }
    }
};

TEST_F(HotkeyStormTest, ThousandMixedPressesLeaveOneStateWithMatchingControls) {
    set_actions({Action::mouse_move(0.0005, 1, 1), Action::mouse_move(0.0005, 2, 2)});
    test::FakeHook* hook = hotkey_hook();
    ASSERT_NE(hook, nullptr);

    // The taps come in bursts from another thread, as a hook's would, with a pointer move
    // reported now and then so that recordings hold something for F12 to play. Each burst waits
    // for the UI thread to take a turn, so that the two interleave however loaded the machine is.
    std::atomic<bool> done{false};
    std::atomic<int> ui_turns{0};
    std::thread presser([&] {
        std::mt19937 random(20261215);
        const SpecialKey keys[] = {SpecialKey::F8, SpecialKey::F12, SpecialKey::F10};
        for (int burst = 0; burst < 125; ++burst) {
            int turns = ui_turns;
            for (int i = 0; i < 8; ++i) {
                Key key = Key::of(keys[random() % 3]);
                hook->keyboard.on_key_press(key, 0.0); // a tap: a hotkey acts when it goes down
                hook->keyboard.on_key_release(key, 0.0);
                backend.move_through_newest_recording_hook(burst, i, monotonic_now());
            }
            for (int wait = 0; ui_turns < turns + 2 && wait < 1000; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents();
        expect_consistent();
        ++ui_turns;
    }
    presser.join();
    {
        std::lock_guard lock(backend.mutex);
        EXPECT_GT(backend.recording_hooks_created, 0) << "no recording started";
    }
    EXPECT_FALSE(backend.synthesized.snapshot().empty()) << "no playback ran";

    // The commands still on their way run, a playback that was started ends, and a recording's
    // start or stop under way too.
    ASSERT_TRUE(process_events_until([&] { return !playing() && settled(); }));
    QCoreApplication::processEvents();
    expect_consistent();
    for (const std::string& box : dialogs.boxes) // only refusals that the state explains
        EXPECT_TRUE(box == "info|Info|Aucune action enregistrée à lire." ||
                    box == "warning|Avertissement|Veuillez arrêter la lecture avant d'enregistrer." ||
                    box == "warning|Avertissement|Arrêtez l'enregistrement avant la lecture.")
            << box;
}

TEST_F(HotkeyStormTest, F10RightAfterF12StopsThePlaybackThatF12Starts) {
    // A run that would wait a minute before its one move.
    set_actions({Action::mouse_move(60.0, 1, 1)});
    test::FakeHook* hook = hotkey_hook();
    ASSERT_NE(hook, nullptr);
    // Both taps reach the controller before the UI thread has started the playback.
    for (SpecialKey key : {SpecialKey::F12, SpecialKey::F10}) {
        hook->keyboard.on_key_press(Key::of(key), 0.0);
        hook->keyboard.on_key_release(Key::of(key), 0.0);
    }
    EXPECT_FALSE(playing());
    ASSERT_TRUE(process_events_until([&] { return status() == "⏹️ Lecture arrêtée par l'utilisateur."; }))
        << "F10 did not stop the run: " << status();
    EXPECT_FALSE(playing());
    EXPECT_EQ(backend.synthesized.snapshot(), std::vector<std::string>{"finish"}) << "the move was played";
}

} // namespace
} // namespace mirvane
