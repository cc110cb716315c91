#include "support/controller_fixture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <regex>

namespace mirvane {
namespace {

using test::process_events_until;
using PlaybackCommandsTest = test::ControllerFixture;

std::size_t count_of(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST_F(PlaybackCommandsTest, PlaysTheGivenNumberOfPassesAndReportsTheTotal) {
    set_actions({Action::mouse_move(0.001, 5, 6), Action::key(true, 0.001, Key::of_char(U'a')),
                 Action::key(false, 0.001, Key::of_char(U'a'))});
    type_repeat_count("3");
    play_button()->click();
    EXPECT_TRUE(playing());
    expect_controls(false, false, false, false);
    EXPECT_EQ(record_button()->text().toStdString(), "🔴 Enregistrer (F8)");

    ASSERT_TRUE(wait_until_idle());
    EXPECT_TRUE(std::regex_match(status(), std::regex("🏁 Lecture terminée\\. \\(9 actions en \\d+\\.\\d\\ds\\)")))
        << status();
    auto lines = backend.synthesized.snapshot();
    EXPECT_EQ(count_of(lines, "move 5 6"), 3u);
    EXPECT_EQ(count_of(lines, "key a down"), 3u);
    EXPECT_EQ(count_of(lines, "key a up"), 3u);
    expect_controls(true, true, true, true);
}

TEST_F(PlaybackCommandsTest, ActionsThatCouldNotBePlayedAreCountedOnTheClosingStatus) {
    backend.synthesized.refused = "key é down";
    set_actions({Action::key(true, 0.0, Key::of_char(U'é')), Action::key(false, 0.0, Key::of_char(U'é')),
                 Action::mouse_move(0.0, 5, 6)});
    play_button()->click();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_TRUE(std::regex_match(status(), std::regex("🏁 Lecture terminée\\. \\(3 actions en \\d+\\.\\d\\ds\\)\n"
                                                      "⚠️ 1 action n'a pas pu être jouée\\.")))
        << status();
    EXPECT_EQ(count_of(backend.synthesized.snapshot(), "move 5 6"), 1u);
}

// A script that moves the pointer beyond the screen is said once, as it first plays, with its
// positions against the screen's, in a box that holds nothing up: the run has started, and a second
// F12 meanwhile is ignored as during any run. One that stays on the screen is not said.
TEST_F(PlaybackCommandsTest, AScriptBeyondTheScreenIsSaidOnceAsItStartsAndHoldsNothingUp) {
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    const int beyond_x = screen.right() + 1121, beyond_y = screen.bottom() + 481;
    set_actions({Action::mouse_move(0.0, 10, 10), Action::mouse_move(0.5, beyond_x, beyond_y)});
    for (int run = 0; run < 2; ++run) {
        play_button()->click();
        EXPECT_TRUE(playing()) << "the warning held the run back";
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        press_hotkey(HOTKEY_PLAY);
        ASSERT_TRUE(wait_until_idle());
        EXPECT_EQ(count_of(backend.synthesized.snapshot(),
                           "move " + std::to_string(beyond_x) + " " + std::to_string(beyond_y)),
                  std::size_t(run + 1));
    }
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const std::string& box = dialogs.boxes[0];
    EXPECT_TRUE(box.starts_with("notice|Avertissement|Ce script déplace le pointeur hors de l'écran")) << box;
    EXPECT_NE(box.find("de 10,10 à " + std::to_string(beyond_x) + "," + std::to_string(beyond_y)), std::string::npos)
        << box;
    EXPECT_NE(box.find("(" + std::to_string(screen.width()) + " × " + std::to_string(screen.height()) + " pixels)"),
              std::string::npos)
        << box;

    set_actions({Action::mouse_move(0.0, screen.left(), screen.top()),
                 Action::mouse_move(0.0, screen.right(), screen.bottom())});
    play_button()->click();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(dialogs.boxes.size(), 1u) << "a script on the screen was warned about";
}

TEST(OffScreenWarning, EdgesOfTheScreenAndAllSides) {
    const ScreenArea screen{-1280, 0, 3200, 1024}; // a monitor left of the primary one
    struct Case {
        MoveBounds bounds;
        bool warned;
    };
    const Case cases[] = {
        {{-1280, 0, 1919, 1023}, false}, {{-1281, 0, 0, 0}, true}, {{0, -1, 0, 0}, true},
        {{0, 0, 1920, 0}, true},         {{0, 0, 0, 1024}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(off_screen_warning(c.bounds, screen).has_value(), c.warned)
            << c.bounds.min_x << "," << c.bounds.min_y << " " << c.bounds.max_x << "," << c.bounds.max_y;
    EXPECT_FALSE(off_screen_warning(std::nullopt, screen)) << "a script without moves";
}

TEST_F(PlaybackCommandsTest, RepeatCountShownIsTheOneUsed) {
    set_actions({Action::mouse_move(0.0, 1, 1)});
    const std::pair<std::string, std::string> cases[] = {
        {"0", "1"},   {"-4", "1"},  {"abc", "1"}, {"2.5", "1"},      {"", "1"},
        {" 7 ", "7"}, {"007", "7"}, {"+3", "3"},  {"1_000", "1000"},
    };
    for (const auto& [typed, used] : cases) {
        type_repeat_count(typed);
        play_button()->click();
        EXPECT_EQ(repeat_count(), used) << typed;
        ASSERT_TRUE(wait_until_idle());
        EXPECT_NE(status().find("(" + used + " actions en"), std::string::npos) << typed << ": " << status();
    }
}

TEST_F(PlaybackCommandsTest, EndlessRunKeepsTheEntryAndStopsOnF10) {
    set_actions({Action::mouse_move(0.002, 1, 1)});
    type_repeat_count("pas un nombre");
    loop_indefinitely_checkbox()->click();
    play_button()->click();
    ASSERT_TRUE(process_events_until([&] { return status().find("/∞, F10 pour arrêter)") != std::string::npos; }));
    EXPECT_NE(status().find("▶️ Lecture... (Boucle "), std::string::npos);
    EXPECT_EQ(repeat_count(), "pas un nombre");

    press_hotkey(SpecialKey::F12); // already playing: ignored
    press_hotkey(SpecialKey::F8);  // ignored while playing
    EXPECT_FALSE(recording());
    EXPECT_TRUE(dialogs.boxes.empty());

    press_hotkey(SpecialKey::F10);
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(status(), "⏹️ Lecture arrêtée par l'utilisateur.");
    expect_controls(true, true, true, false); // the check box is still checked
}

TEST_F(PlaybackCommandsTest, StopWhileIdleIsDroppedAndTheNextRunPlaysToItsEnd) {
    set_actions({Action::mouse_move(0.0, 1, 1)});
    press_hotkey(HOTKEY_STOP_PLAYBACK);
    play_button()->click();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(status().rfind("🏁 Lecture terminée. (1 actions en ", 0), 0u) << status();
}

TEST_F(PlaybackCommandsTest, SynthesisUnavailableEndsTheRunWithItsReason) {
    set_actions({Action::mouse_move(0.0, 1, 1)});
    backend.synthesizer_error = "l'extension XTEST est absente";
    play_button()->click();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{
                                 "error|Erreur|Impossible de démarrer la lecture : l'extension XTEST est absente"}));
    expect_controls(true, true, true, true);
}

// The controller owns its worker: tearing it down stops the run wherever it is and waits for it,
// and the run has let go of what it held by then.
TEST_F(PlaybackCommandsTest, TearingDownDuringARunStopsTheWorkerAndWaitsForIt) {
    struct Case {
        const char* name;
        ActionList actions;
        bool endless;
        std::string wait_for; // a line of the synthesis log to wait for before tearing down
        std::vector<std::string> log_ends_with;
    };
    const Case cases[] = {
        {"in a long wait, holding a key",
         {Action::key(true, 0.0, Key::of_char(U'a')), Action::mouse_move(30.0, 1, 1)},
         false,
         "key a down",
         {"key a down", "key a up", "finish"}},
        {"waiting for the UI thread to show its status", {Action::mouse_move(0.0, 1, 1)}, true, "", {"finish"}},
        {"with its closing step on its way", {Action::mouse_move(0.0, 1, 1)}, false, "finish", {"move 1 1", "finish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.reset();
        backend.synthesized.lines.clear();
        m = make_controller();
        set_actions(c.actions);
        if (c.endless)
            loop_indefinitely_checkbox()->click();
        play_button()->click();
        if (!c.wait_for.empty()) {
            ASSERT_TRUE(process_events_until([&] { return count_of(backend.synthesized.snapshot(), c.wait_for) > 0; }));
        }
        m.reset(); // the event loop does not turn meanwhile
        auto lines = backend.synthesized.snapshot();
        ASSERT_GE(lines.size(), c.log_ends_with.size());
        EXPECT_EQ(std::vector(lines.end() - static_cast<long>(c.log_ends_with.size()), lines.end()), c.log_ends_with);
    }
}

} // namespace
} // namespace mirvane
