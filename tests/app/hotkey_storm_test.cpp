#include "support/controller_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace mirvane {
namespace {

using test::process_events_until;
using HotkeyStormTest = test::ControllerFixture;

// Whatever the hotkeys did, the controller is in exactly one state and the controls show it.
void expect_consistent(Mirvane& m) {
    ASSERT_FALSE(m.is_recording && m.is_playing);
    bool recording = m.is_recording, playing = m.is_playing;
    EXPECT_EQ(m.record_button->text().toStdString(), recording ? "⏹️ Arrêter (F8)" : "🔴 Enregistrer (F8)");
    EXPECT_EQ(m.record_button->isEnabled(), !playing);
    EXPECT_EQ(m.play_button->isEnabled(), !recording && !playing);
    EXPECT_EQ(m.loop_indefinitely_checkbox->isEnabled(), !recording && !playing);
    EXPECT_EQ(m.loop_entry->isEnabled(), !recording && !playing);
    EXPECT_EQ(m.mouse_listener != nullptr, recording);
}

TEST_F(HotkeyStormTest, ThousandMixedPressesLeaveOneStateWithMatchingControls) {
    set_actions({Action::mouse_move(0.0005, 1, 1), Action::mouse_move(0.0005, 2, 2)});
    test::FakeHook* hook = hotkey_hook();
    ASSERT_NE(hook, nullptr);

    std::atomic<bool> done{false};
    std::thread presser([&] {
        std::mt19937 random(20261215);
        const SpecialKey keys[] = {SpecialKey::F8, SpecialKey::F12, SpecialKey::F10};
        for (int i = 0; i < 1000; ++i) {
            hook->keyboard.on_key_press(Key::of(keys[random() % 3]), 0.0);
            if (i % 8 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        done = true;
    });
    // Recordings capture a move now and then, so that F12 has something to play.
    int turns_recording = 0, turns_playing = 0;
    while (!done) {
        QCoreApplication::processEvents();
        expect_consistent(*m);
        if (m->is_recording) {
            ++turns_recording;
            static_cast<test::FakeHook*>(m->mouse_listener.get())->pointer.on_move(1, 1, monotonic_now());
        }
        turns_playing += m->is_playing ? 1 : 0;
    }
    presser.join();
    EXPECT_GT(turns_recording, 0);
    EXPECT_GT(turns_playing, 0);

    // The commands still on their way run, and a playback that was started ends.
    ASSERT_TRUE(process_events_until([&] { return !m->is_playing; }));
    QCoreApplication::processEvents();
    expect_consistent(*m);
    for (const std::string& box : dialogs.boxes) // only refusals that the state explains
        EXPECT_TRUE(box == "info|Info|Aucune action enregistrée à lire." ||
                    box == "warning|Avertissement|Veuillez arrêter la lecture avant d'enregistrer." ||
                    box == "warning|Avertissement|Arrêtez l'enregistrement avant la lecture.")
            << box;
}

} // namespace
} // namespace mirvane
