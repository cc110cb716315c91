// A hotkey held down reaches the hotkey hook as the server's autorepeat makes it: repeated presses,
// then one release. It acts once, when its key goes down.
#include "support/controller_fixture.h"

#include <gtest/gtest.h>

namespace mirvane {
namespace {

using HotkeyRepeatTest = test::ControllerFixture;

// One step of a sequence: "F8+" a press, "F8-" a release, "F8*20" twenty presses of a held key,
// "move" a pointer move through the recording's hook.
struct Case {
    const char* name;
    bool with_actions;
    std::vector<std::string> steps;
    bool recording_after;
    std::string status_after;
    std::vector<std::string> boxes;
};

const Case CASES[] = {
    {"held F8 starts once", false, {"F8*20", "F8-"}, true, "🔴 Enregistrement en cours... (F8 pour arrêter)", {}},
    {"held F8 stops once and keeps the recording",
     false,
     {"F8+", "F8-", "move", "move", "F8*20", "F8-"},
     false,
     "Prêt. 2 actions enregistrées.",
     {}},
    {"each tap acts",
     false,
     {"F8+", "F8-", "F8+", "F8-", "F8+", "F8-"},
     true,
     "🔴 Enregistrement en cours... (F8 pour arrêter)",
     {}},
    {"held F12 with nothing recorded shows one box",
     false,
     {"F12*40", "F12-"},
     false,
     "Prêt. (F8: Rec/Stop, F12: Play, F10: Stop Play)",
     {"info|Info|Aucune action enregistrée à lire."}},
    {"a second hold of F12 shows the box again",
     false,
     {"F12*5", "F12-", "F12*5", "F12-"},
     false,
     "Prêt. (F8: Rec/Stop, F12: Play, F10: Stop Play)",
     {"info|Info|Aucune action enregistrée à lire.", "info|Info|Aucune action enregistrée à lire."}},
    {"another hotkey acts while one is held",
     true,
     {"F12*3", "F10+", "F10-", "F12*3", "F12-"},
     false,
     "⏹️ Lecture arrêtée par l'utilisateur.",
     {}},
};

TEST_F(HotkeyRepeatTest, HeldHotkeysActOnceOnTheKeyGoingDown) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        m.reset();
        dialogs.boxes.clear();
        m = make_controller();
        if (c.with_actions)
            set_actions({Action::mouse_move(30.0, 1, 1)}); // a run that lasts until stopped
        test::FakeHook* hook = hotkey_hook();
        ASSERT_NE(hook, nullptr);
        for (const std::string& step : c.steps) {
            if (step == "move") {
                backend.move_through_newest_recording_hook(1, 2, monotonic_now());
                continue;
            }
            auto mark = step.find_first_of("+-*");
            Key key = Key::of(*special_key_from_name("f" + step.substr(1, mark - 1)));
            int presses = step[mark] == '*' ? std::stoi(step.substr(mark + 1)) : step[mark] == '+' ? 1 : 0;
            // Each press is let act, and a recording's start or stop it asks for end, before the next.
            for (int i = 0; i < presses; ++i) {
                hook->keyboard.on_key_press(key, 0.0);
                QCoreApplication::processEvents();
                ASSERT_TRUE(test::process_events_until([&] { return settled(); }));
            }
            if (step[mark] == '-')
                hook->keyboard.on_key_release(key, 0.0);
        }
        ASSERT_TRUE(test::process_events_until([&] { return !playing(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(recording(), c.recording_after);
        EXPECT_EQ(status(), c.status_after);
        EXPECT_EQ(dialogs.boxes, c.boxes);
    }
}

} // namespace
} // namespace mirvane
