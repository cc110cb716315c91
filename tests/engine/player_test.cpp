#include "engine/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace mirvane {
namespace {

// Writes each call as one line: "move 1 2", "button left down", "scroll 0 -1", "key a up", "finish".
// Keys are the same key when their texts differ only in ASCII case, as on a US keyboard.
struct ListSynthesizer final : InputSynthesizer {
    std::vector<std::string> calls;
    std::function<void()> after_call; // runs after each call is written, if set
    std::string refused;              // a call that fails with SynthesisError instead of being written
    std::string refused_key;          // a key press refused as acting on the session (RefusedKeyError)

    void log(std::string line) {
        if (line == refused)
            throw SynthesisError("refused: " + line);
        if (line == refused_key)
            throw RefusedKeyError("refused: " + line);
        calls.push_back(std::move(line));
        if (after_call)
            after_call();
    }
    void move_to(std::int32_t x, std::int32_t y) override {
        log("move " + std::to_string(x) + " " + std::to_string(y));
    }
    void button(PointerButton b, bool down) override { log("button " + lookup_name(b) + (down ? " down" : " up")); }
    void scroll(std::int32_t dx, std::int32_t dy) override {
        log("scroll " + std::to_string(dx) + " " + std::to_string(dy));
    }
    void key(const Key& k, bool down) override { log("key " + key_text(k).as_string() + (down ? " down" : " up")); }
    bool same_key(const Key& a, const Key& b) override {
        auto fold = [](const Key& k) { return k.character < 128 ? std::tolower(static_cast<int>(k.character)) : 0; };
        return a.kind == Key::Kind::Character && b.kind == Key::Kind::Character && fold(a) != 0 && fold(a) == fold(b);
    }
    void finish() override { log("finish"); }

    static std::string lookup_name(PointerButton b) {
        for (const auto& [name, button] : MOUSE_BUTTON_MAP)
            if (button == b)
                return std::string(name);
        return "?";
    }
};

// Time moves only when the player waits. `on_wait` sees each deadline first and may set the flag,
// which then ends the wait at once without moving the time.
struct FakeClock final : Clock {
    double time = 100.0;
    std::function<void(double deadline)> on_wait;
    double now() override { return time; }
    bool wait_until(double deadline, StopFlag& stop) override {
        if (on_wait)
            on_wait(deadline);
        if (stop.is_set())
            return false;
        time = std::max(time, deadline);
        return true;
    }
};

struct PlayerTest : ::testing::Test {
    ListSynthesizer synthesizer;
    FakeClock clock;
    StopFlag stop;
    Player player{synthesizer, clock, stop};
    std::vector<std::string> statuses;

    PlaybackOutcome play(const ActionList& actions, std::optional<std::uint64_t> limit) {
        return player.play(actions, limit, [this](const std::string& text) { statuses.push_back(text); });
    }
};

Action move(double delay, int x, int y) {
    return Action::mouse_move(delay, x, y);
}
Action key(bool down, double delay, char32_t c) {
    return Action::key(down, delay, Key::of_char(c));
}
Action special(bool down, double delay, SpecialKey k) {
    return Action::key(down, delay, Key::of(k));
}
Action left(bool down, double delay) {
    return Action::mouse_button(down, delay, 5, 5, ButtonName::of(PointerButton::Left));
}

const std::string STOPPED = "\u23F9\uFE0F Lecture arrêtée par l'utilisateur.";

TEST(PlaybackTexts, PassAndClosingTexts) {
    EXPECT_EQ(pass_status(2, 3), "\u25B6\uFE0F Lecture... (Boucle 2/3, F10 pour arrêter)");
    EXPECT_EQ(pass_status(7, std::nullopt), "\u25B6\uFE0F Lecture... (Boucle 7/\u221E, F10 pour arrêter)");
    EXPECT_EQ(closing_status({.stopped = true, .total_actions_played = 5}), STOPPED);
    const std::pair<double, std::string> seconds[] = {
        {2.499, "2.50"}, {2.5, "2.50"}, {0.004, "0.00"}, {61.0, "61.00"}, {1234.5678, "1234.57"}};
    for (const auto& [elapsed, text] : seconds)
        EXPECT_EQ(closing_status({.total_actions_played = 6, .elapsed = elapsed}),
                  "\U0001F3C1 Lecture terminée. (6 actions en " + text + "s)");
}

TEST_F(PlayerTest, CountsPassesAndActions) {
    ActionList actions{move(0.5, 1, 2), move(0.25, 3, 4)};
    PlaybackOutcome outcome = play(actions, 3);

    EXPECT_EQ(statuses, (std::vector<std::string>{pass_status(1, 3), pass_status(2, 3), pass_status(3, 3)}));
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.total_actions_played, 6u);
    EXPECT_DOUBLE_EQ(outcome.elapsed, 2.25);
    EXPECT_EQ(closing_status(outcome), "\U0001F3C1 Lecture terminée. (6 actions en 2.25s)");
    EXPECT_EQ(synthesizer.calls, (std::vector<std::string>{"move 1 2", "move 3 4", "move 1 2", "move 3 4", "move 1 2",
                                                           "move 3 4", "finish"}));
}

// A record that the synthesizer fails on is not played: the run goes on with the next one, and the
// closing text, unchanged when everything played, adds how many could not be.
TEST_F(PlayerTest, RecordsTheSynthesizerFailsOnAreCountedAndReported) {
    synthesizer.refused = "key é down";
    ActionList actions{key(true, 0.0, U'é'), key(false, 0.0, U'é'), move(0.5, 1, 2)};
    PlaybackOutcome outcome = play(actions, 2);
    EXPECT_EQ(synthesizer.calls, (std::vector<std::string>{"key é up", "move 1 2", "key é up", "move 1 2", "finish"}));
    EXPECT_EQ(outcome.total_actions_played, 6u);
    EXPECT_EQ(outcome.not_played, 2u);
    EXPECT_EQ(closing_status(outcome), "\U0001F3C1 Lecture terminée. (6 actions en 1.00s)\n"
                                       "\u26A0\uFE0F 2 actions n'ont pas pu être jouées.");
    EXPECT_EQ(closing_status({.stopped = true, .total_actions_played = 3, .not_played = 1}),
              STOPPED + "\n\u26A0\uFE0F 1 action n'a pas pu être jouée.");
}

// Terminate_Server, XF86Switch_VT_1 and _12, XF86Ungrab, XF86ClearGrab, XF86Next_VMode,
// XF86Prev_VMode, XF86LogWindowTree, XF86LogGrabInfo act on the server; their neighbours among the
// keysyms are ordinary keys.
TEST(ServerKeys, TheKeysymsThatActOnTheServer) {
    for (std::uint32_t keysym : {0xFED5u, 0x1008FE01u, 0x1008FE0Cu, 0x1008FE20u, 0x1008FE21u, 0x1008FE22u, 0x1008FE23u,
                                 0x1008FE24u, 0x1008FE25u})
        EXPECT_TRUE(acts_on_server(keysym)) << std::hex << keysym;
    for (std::uint32_t keysym : {0xFED4u, 0x1008FE00u, 0x1008FE0Du, 0x1008FE1Fu, 0x1008FE26u, 0xFF0Au, 0xFFBEu})
        EXPECT_FALSE(acts_on_server(keysym)) << std::hex << keysym;
}

// A press that the synthesizer refuses is counted as not played, and neither its release nor its
// repeats (a held key is recorded as repeated presses) reach it; the rest of the run plays, and
// the key may be pressed again once released.
TEST_F(PlayerTest, ARefusedPressIsCountedAndItsReleaseIsNotSent) {
    synthesizer.refused_key = "key Key.f2 down";
    ActionList actions{special(true, 0.0, SpecialKey::CtrlL),
                       special(true, 0.0, SpecialKey::AltL),
                       special(true, 0.0, SpecialKey::F2),
                       special(true, 0.5, SpecialKey::F2),
                       special(false, 0.0, SpecialKey::F2),
                       special(false, 0.0, SpecialKey::AltL),
                       special(false, 0.0, SpecialKey::CtrlL),
                       key(true, 0.0, U'x'),
                       key(false, 0.0, U'x')};
    PlaybackOutcome outcome = play(actions, 1);
    EXPECT_EQ(synthesizer.calls,
              (std::vector<std::string>{"key Key.ctrl_l down", "key Key.alt_l down", "key Key.alt_l up",
                                        "key Key.ctrl_l up", "key x down", "key x up", "finish"}));
    EXPECT_EQ(outcome.total_actions_played, 9u);
    EXPECT_EQ(outcome.not_played, 2u);

    // Refused in the first pass only: the synthesizer is asked again in the second.
    synthesizer.calls.clear();
    synthesizer.refused_key = "key Key.f2 down";
    outcome = player.play(ActionList{special(true, 0.0, SpecialKey::F2), special(false, 0.0, SpecialKey::F2)}, 2,
                          [&](const std::string& text) {
                              if (text == pass_status(2, 2))
                                  synthesizer.refused_key.clear();
                          });
    EXPECT_EQ(synthesizer.calls, (std::vector<std::string>{"key Key.f2 down", "key Key.f2 up", "finish"}));
    EXPECT_EQ(outcome.not_played, 1u);
}

TEST_F(PlayerTest, EachWaitRunsFromThePreviousRecord) {
    std::vector<double> deadlines;
    clock.on_wait = [&](double deadline) { deadlines.push_back(deadline); };
    // Synthesizing takes time: each event costs 0.01 s on this clock.
    synthesizer.after_call = [&] { clock.time += 0.01; };
    play(ActionList{move(1.0, 0, 0), move(0.0, 1, 1), move(2.0, 2, 2)}, 1);
    ASSERT_EQ(deadlines.size(), 2u);
    EXPECT_NEAR(deadlines[0], 101.0, 1e-9);
    EXPECT_NEAR(deadlines[1], 103.02, 1e-9);
}

TEST_F(PlayerTest, EndlessRunShowsInfinityUntilStopped) {
    ActionList actions{move(0.1, 1, 1), move(0.1, 2, 2)};
    std::vector<std::string> shown;
    PlaybackOutcome outcome = player.play(actions, std::nullopt, [&](const std::string& text) {
        shown.push_back(text);
        if (shown.size() == 3)
            stop.set();
    });
    EXPECT_EQ(shown, (std::vector<std::string>{pass_status(1, std::nullopt), pass_status(2, std::nullopt),
                                               pass_status(3, std::nullopt)}));
    EXPECT_NE(shown[2].find("Boucle 3/\u221E,"), std::string::npos);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.total_actions_played, 4u);
    EXPECT_EQ(closing_status(outcome), STOPPED);
}

TEST_F(PlayerTest, StopDuringALongWaitEndsItAtOnce) {
    clock.on_wait = [&](double deadline) {
        if (deadline - clock.time > 3600.0)
            stop.set();
    };
    ActionList actions{move(0.0, 1, 1), move(7200.0, 2, 2), move(0.0, 3, 3)};
    PlaybackOutcome outcome = play(actions, 2);

    EXPECT_EQ(clock.time, 100.0); // the two hours never passed
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.total_actions_played, 1u);
    EXPECT_EQ(synthesizer.calls, (std::vector<std::string>{"move 1 1", "finish"}));
    EXPECT_EQ(statuses.size(), 1u);
}

TEST_F(PlayerTest, StopAfterTheLastRecordGivesTheStoppedText) {
    synthesizer.after_call = [&] {
        if (synthesizer.calls.back() == "move 2 2")
            stop.set();
    };
    PlaybackOutcome outcome = play(ActionList{move(0.1, 1, 1), move(0.1, 2, 2)}, 1);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.total_actions_played, 2u);
    EXPECT_EQ(closing_status(outcome), STOPPED);
}

TEST_F(PlayerTest, StopBeforeTheRunSynthesizesNothing) {
    stop.set();
    PlaybackOutcome outcome = play(ActionList{move(0.0, 1, 1)}, 3);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(synthesizer.calls, (std::vector<std::string>{"finish"}));
}

Action generic(Object members) {
    return Action::from_object(std::move(members));
}

TEST_F(PlayerTest, RecordsThatCannotBePerformedAsATable) {
    struct Case {
        const char* what;
        Action record;
        double waited;
        std::vector<std::string> calls; // before "finish"
    };
    const double huge = 1e300;
    const Case cases[] = {
        {"delay as text", generic({{"delay", "soon"}, {"type", "mouse_move"}, {"x", 1}, {"y", 2}}), 0.0, {"move 1 2"}},
        {"negative delay", generic({{"delay", -1.5}, {"type", "mouse_move"}, {"x", 1}, {"y", 2}}), 0.0, {"move 1 2"}},
        {"delay beyond doubles",
         generic({{"delay", BigInteger{std::string(400, '9')}}, {"type", "mouse_move"}}),
         0.0,
         {}},
        {"whole delay", generic({{"delay", 2}, {"type", "key_press"}, {"key", "b"}}), 2.0, {"key b down", "key b up"}},
        {"no delay, no type", generic({}), 0.0, {}},
        {"type not a text", generic({{"delay", 0.0}, {"type", 5}}), 0.0, {}},
        {"unknown type", generic({{"delay", 0.0}, {"type", "mouse_jump"}, {"x", 1}, {"y", 1}}), 0.0, {}},
        {"x as text", generic({{"delay", 0.0}, {"type", "mouse_move"}, {"x", "10"}, {"y", 2}}), 0.0, {}},
        {"y missing", generic({{"delay", 0.0}, {"type", "mouse_move"}, {"x", 10}}), 0.0, {}},
        {"rounded", generic({{"delay", 0.0}, {"type", "mouse_move"}, {"x", 10.6}, {"y", -3.5}}), 0.0, {"move 11 -4"}},
        {"held to 32 bits",
         generic({{"delay", 0.0}, {"type", "mouse_move"}, {"x", huge}, {"y", BigInteger{"-99999999999999999999"}}}),
         0.0,
         {"move 2147483647 -2147483648"}},
        {"button by other name", generic({{"delay", 0.0}, {"type", "mouse_press"}, {"button", "Left"}}), 0.0, {}},
        {"button as array", generic({{"delay", 0.0}, {"type", "mouse_press"}, {"button", Array{"left"}}}), 0.0, {}},
        {"further button", Action::mouse_button(true, 0.0, 1, 1, ButtonName::other(8)), 0.0, {}},
        {"button without position",
         generic({{"delay", 0.0}, {"type", "mouse_press"}, {"button", "middle"}}),
         0.0,
         {"button middle down", "button middle up"}},
        {"scroll rounded",
         generic({{"delay", 0.0}, {"type", "mouse_scroll"}, {"dx", 0.4}, {"dy", -2.6}}),
         0.0,
         {"scroll 0 -3"}},
        {"scroll without dx", generic({{"delay", 0.0}, {"type", "mouse_scroll"}, {"dy", 1}}), 0.0, {}},
        {"null key", Action::key(true, 0.0, Key::of_char(0)), 0.0, {}},
        {"key as number", generic({{"delay", 0.0}, {"type", "key_press"}, {"key", 7}}), 0.0, {}},
        {"two characters", generic({{"delay", 0.0}, {"type", "key_press"}, {"key", "ab"}}), 0.0, {}},
        {"unknown special key", generic({{"delay", 0.0}, {"type", "key_press"}, {"key", "Key.nope"}}), 0.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        synthesizer.calls.clear();
        double before = clock.time;
        PlaybackOutcome outcome = play(ActionList{c.record}, 1);
        EXPECT_FALSE(outcome.stopped);
        EXPECT_EQ(outcome.total_actions_played, 1u);
        EXPECT_DOUBLE_EQ(clock.time - before, c.waited);
        std::vector<std::string> expected = c.calls;
        expected.push_back("finish");
        EXPECT_EQ(synthesizer.calls, expected);
    }
}

TEST_F(PlayerTest, AHugeScrollGoesInPartsAndAStopEndsIt) {
    play(ActionList{Action::mouse_scroll(0.0, 0, 0, -30, 250)}, 1);
    EXPECT_EQ(synthesizer.calls, (std::vector<std::string>{"scroll 0 100", "scroll 0 100", "scroll -30 50", "finish"}));

    synthesizer.calls.clear();
    synthesizer.after_call = [&] {
        if (synthesizer.calls.size() == 3)
            stop.set();
    };
    PlaybackOutcome outcome =
        play(ActionList{Action::mouse_scroll(0.0, 0, 0, 0, std::numeric_limits<std::int32_t>::max())}, 1);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(synthesizer.calls.size(), 4u); // three parts and finish
}

TEST_F(PlayerTest, WhatTheRunHoldsIsReleasedAtTheEnd) {
    ActionList actions{special(true, 0.0, SpecialKey::CtrlL), left(true, 0.0), key(true, 0.0, U'x'),
                       key(false, 0.0, U'x'), Action::key(true, 0.0, Key::of(SpecialKey::ShiftL))};
    PlaybackOutcome outcome = play(actions, 1);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(synthesizer.calls, (std::vector<std::string>{"key Key.ctrl_l down", "button left down", "key x down",
                                                           "key x up", "key Key.shift_l down", "key Key.shift_l up",
                                                           "button left up", "key Key.ctrl_l up", "finish"}));
}

TEST_F(PlayerTest, WhatTheRunHoldsIsReleasedOnStop) {
    clock.on_wait = [&](double) { stop.set(); };
    ActionList actions{special(true, 0.0, SpecialKey::AltGr), left(true, 0.0), left(false, 0.0), key(true, 0.0, U'q'),
                       key(false, 60.0, U'q')};
    PlaybackOutcome outcome = play(actions, 1);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(synthesizer.calls, (std::vector<std::string>{"key Key.alt_gr down", "button left down", "button left up",
                                                           "key q down", "key q up", "key Key.alt_gr up", "finish"}));
}

TEST_F(PlayerTest, RepeatedPressesOfAHeldKeyAreLeftToTheServer) {
    // Held 'a' recorded as repeats, released as 'A' (Shift came down meanwhile), then typed again.
    ActionList actions{key(true, 0.0, U'a'),   key(true, 0.5, U'a'), key(true, 0.04, U'a'), key(true, 0.04, U'A'),
                       key(false, 0.04, U'A'), key(true, 0.1, U'a'), key(false, 0.1, U'a')};
    PlaybackOutcome outcome = play(actions, 1);
    EXPECT_EQ(outcome.total_actions_played, 7u);
    EXPECT_EQ(synthesizer.calls,
              (std::vector<std::string>{"key a down", "key A up", "key a down", "key a up", "finish"}));
}

TEST_F(PlayerTest, AbandonFromAnotherThreadEndsAllSynthesis) {
    int waits = 0;
    clock.on_wait = [&](double) {
        if (++waits == 2)
            std::thread([&] { player.abandon(); }).join();
    };
    ActionList actions{special(true, 0.0, SpecialKey::ShiftL),
                       key(true, 0.0, U'z'),
                       move(1.0, 1, 1),
                       move(1.0, 2, 2),
                       key(false, 1.0, U'z'),
                       move(1.0, 3, 3)};
    PlaybackOutcome outcome = play(actions, 2);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.total_actions_played, 12u); // the run goes on, silent
    EXPECT_EQ(synthesizer.calls, (std::vector<std::string>{"key Key.shift_l down", "key z down", "move 1 1", "key z up",
                                                           "key Key.shift_l up", "finish"}));
    player.abandon(); // again: nothing more
    EXPECT_EQ(synthesizer.calls.size(), 6u);
}

} // namespace
} // namespace mirvane
