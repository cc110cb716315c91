// Playback through sway's virtual pointer and keyboard into a native Wayland client (wev), on a
// private headless sway session: where the pointer lands, on either output, which buttons, wheel
// steps and keys arrive, the characters that the layout lacks among them, that no key combination
// reaches the session, that a stopped run lets go of what it held, that the connection to sway
// lasts only as long as the run, and that a run whose compositor goes away ends at once.
#include "engine/input_backend.h"
#include "engine/player.h"
#include "platform/sway/sway_backend.h"
#include "platform/sway/wlr_virtual_input.h"
#include "scripts/script_file.h"
#include "support/session_key_scripts.h"
#include "support/xvfb.h"
#include "sway/sway_test.h"
#include "wayland/wayland_playback_checks.h"

#include <gtest/gtest.h>

#include <csignal>

namespace mirvane {
namespace {

using namespace std::chrono_literals;
using test::key_lines;
using test::WaylandEvent;

class SwaySynthesizer : public test::SwaySessionTest {
protected:
    PlaybackOutcome play(const ActionList& actions, StopFlag& stop) {
        std::unique_ptr<InputSynthesizer> synthesizer = make_sway_synthesizer("");
        return test::play_once(*synthesizer, actions, stop);
    }
    test::PlayFunction playing() {
        return [this](const ActionList& actions, StopFlag& stop) { return play(actions, stop); };
    }
};

// Exactly where sent, in the layout's logical pixels; the dead key and the é, which the US layout
// lacks, on keys of their own.
TEST_F(SwaySynthesizer, AScriptArrivesInANativeWaylandClient) {
    test::check_a_script_arrives(*this, playing(), 0.0, true);
}

// Characters that the layout lacks (one with no keysym name of its own among them), between keys
// that it has, and twice the same one: each is typed, and the layout's keys still type what they did.
TEST_F(SwaySynthesizer, CharactersTheLayoutLacksAreTyped) {
    ActionList actions;
    for (char32_t c : {U'é', U'a', U'ß', U'ü', U'é', U'Ü', U'😀', U'z'}) {
        actions.push_back(test::press(Key::of_char(c)));
        actions.push_back(test::release(Key::of_char(c)));
    }
    StopFlag stop;
    const PlaybackOutcome outcome = play(actions, stop);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.not_played, 0u);
    const std::vector<std::string> expected = {
        "press eacute é", "release eacute", "press a a",          "release a",
        "press ssharp ß", "release ssharp", "press udiaeresis ü", "release udiaeresis",
        "press eacute é", "release eacute", "press Udiaeresis Ü", "release Udiaeresis",
        "press U1F600 😀", "release U1F600", "press z z",          "release z"};
    std::vector<std::string> keys =
        key_lines(received([&](const auto& events) { return key_lines(events).size() >= expected.size(); }));
    // xkbcommon names a keysym with no name of its own "U1F600" (Debian 13), or "U0001F600" (12).
    for (std::string& line : keys)
        if (const std::size_t at = line.find(" U000"); at != std::string::npos)
            line.erase(at + 2, line.find_first_not_of('0', at + 2) - (at + 2));
    EXPECT_EQ(keys, expected) << wev_->log();
}

// More characters that the layout lacks than it leaves key codes free for (18 on a US layout): each
// is typed as it comes, those of the layout between them too.
TEST_F(SwaySynthesizer, MoreCharactersThanFreeKeysAreAllTyped) {
    const std::u32string text = U"Съешь же ещё этих мягких французских булок, да выпей чаю. ЁЖ Ъ";
    const std::string typed = "Съешь же ещё этих мягких французских булок, да выпей чаю. ЁЖ Ъ";
    ActionList actions;
    for (char32_t c : text) {
        actions.push_back(test::press(Key::of_char(c)));
        actions.push_back(test::release(Key::of_char(c)));
    }
    StopFlag stop;
    const PlaybackOutcome outcome = play(actions, stop);
    EXPECT_EQ(outcome.not_played, 0u);
    auto typed_text = [](const std::vector<WaylandEvent>& events) {
        std::string out;
        for (const WaylandEvent& e : events)
            if (e.kind == WaylandEvent::Kind::Key && e.pressed)
                out += e.text;
        return out;
    };
    EXPECT_EQ(typed_text(received([&](const auto& events) { return typed_text(events).size() >= typed.size(); })),
              typed)
        << wev_->log();
}

// A key added to the keymap types its own character whatever Shift and Caps Lock say (the script
// has the character as typed), and leaves the locks as they were: with Caps Lock on, B is the B key
// alone before and after é; off again, Shift and B.
TEST_F(SwaySynthesizer, AddedKeysIgnoreShiftAndCapsLockAndLeaveTheLocksAsTheyWere) {
    ActionList actions;
    for (const Key& key : {Key::of(SpecialKey::CapsLock), Key::of_char(U'B'), Key::of_char(U'é'), Key::of_char(U'B'),
                           Key::of(SpecialKey::CapsLock), Key::of_char(U'B')}) {
        actions.push_back(test::press(key));
        actions.push_back(test::release(key));
    }
    for (const Action& action : {test::press(Key::of(SpecialKey::ShiftL)), test::press(Key::of_char(U'é')),
                                 test::release(Key::of_char(U'é')), test::release(Key::of(SpecialKey::ShiftL))})
        actions.push_back(action);
    StopFlag stop;
    EXPECT_EQ(play(actions, stop).not_played, 0u);
    auto typed_text = [](const std::vector<WaylandEvent>& events) {
        std::string out;
        for (const WaylandEvent& e : events)
            if (e.kind == WaylandEvent::Kind::Key && e.pressed)
                out += e.text;
        return out;
    };
    EXPECT_EQ(typed_text(received([&](const auto& events) { return typed_text(events) == "BéBBé"; })), "BéBBé")
        << wev_->log();
}

// A layout of two groups, US and Russian, the first in force: the Russian letters, which the group
// in force lacks, are typed on keys of their own, and the US ones as the layout's own keys.
class SwaySynthesizerWithTwoGroups : public SwaySynthesizer {
protected:
    SwaySynthesizerWithTwoGroups() { layouts_ = "us,ru"; }
};

TEST_F(SwaySynthesizerWithTwoGroups, CharactersOfTheOtherGroupAreTypedToo) {
    ActionList actions;
    for (char32_t c : {U'ж', U'a', U'Я', U'z'}) {
        actions.push_back(test::press(Key::of_char(c)));
        actions.push_back(test::release(Key::of_char(c)));
    }
    StopFlag stop;
    EXPECT_EQ(play(actions, stop).not_played, 0u);
    const std::vector<std::string> expected = {
        "press Cyrillic_zhe ж", "release Cyrillic_zhe", "press a a", "release a",
        "press Cyrillic_YA Я",  "release Cyrillic_YA",  "press z z", "release z"};
    EXPECT_EQ(key_lines(received([&](const auto& events) { return key_lines(events).size() >= expected.size(); })),
              expected)
        << wev_->log();
}

// Two outputs side by side, wev's window over both (fullscreen over the whole layout): moves land
// exactly on either output.
class SwaySynthesizerOnTwoOutputs : public SwaySynthesizer {
protected:
    SwaySynthesizerOnTwoOutputs() { outputs_ = 2; }
};

TEST_F(SwaySynthesizerOnTwoOutputs, MovesLandExactlyOnEitherOutput) {
    ASSERT_TRUE(session_->command("fullscreen enable global")) << session_->log();
    ASSERT_TRUE(e2e::wait_until(
        [&] {
            const auto [left, top] = window_origin();
            return left == 0 && top == 0;
        },
        10s))
        << "wev's window does not cover the layout:\n"
        << wev_->log();
    const std::size_t moves_before = motions().size();
    const std::vector<std::pair<std::int32_t, std::int32_t>> points = {{5, 7},    {1279, 719}, {1280, 0},
                                                                       {1285, 7}, {2559, 719}, {700, 420}};
    ActionList actions;
    for (const auto& [x, y] : points)
        actions.push_back(Action::mouse_move(0, x, y));
    StopFlag stop;
    play(actions, stop);
    ASSERT_TRUE(e2e::wait_until([&] { return motions().size() >= moves_before + points.size(); }, 10s)) << wev_->log();
    std::vector<WaylandEvent> moves = motions();
    moves.erase(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(moves_before));
    ASSERT_EQ(moves.size(), points.size()) << wev_->log();
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(moves[i].x, points[i].first) << i;
        EXPECT_EQ(moves[i].y, points[i].second) << i;
    }
}

TEST_F(SwaySynthesizer, AStoppedRunLetsGoOfWhatItHoldsAndItsConnectionEndsWithIt) {
    // A run connects to sway (one socket, which the connection and its watch each hold) and to
    // Xwayland.
    const std::size_t sockets_before = test::open_sockets();
    test::check_a_stopped_run_lets_go(
        *this, playing(),
        [&] { EXPECT_EQ(test::open_sockets(), sockets_before + 3) << "the run's connections to sway and Xwayland"; },
        [&] { EXPECT_EQ(test::open_sockets(), sockets_before) << "the run's connections are still open here"; });
}

// When sway goes away, the run ends at once, even in the middle of an hour-long wait, and says why.
// The layout comes from an X server that outlives sway here: sway's Xwayland ends with it, and so
// does a program that shows its window there.
TEST_F(SwaySynthesizer, ARunWhoseCompositorGoesAwayEndsAtOnceAndSaysWhy) {
    const std::string layout_display = test::shared_xvfb().display_name();
    test::HeldShiftRun run(*this, [layout_display](const ActionList& actions, StopFlag& stop) {
        std::unique_ptr<InputSynthesizer> synthesizer = make_sway_synthesizer(layout_display);
        return test::play_once(*synthesizer, actions, stop);
    });
    wev_.reset();
    session_.reset();
    const bool over = run.ends_within(30s);
    run.finish();
    ASSERT_TRUE(over) << "the run went on after sway had gone";
    EXPECT_TRUE(run.outcome().stopped);
    EXPECT_EQ(closing_status(run.outcome()),
              "\u23F9\uFE0F Lecture interrompue : sway a fermé la connexion de saisie virtuelle.");
}

// Ctrl+Alt+F1...F12 would switch the virtual terminal: no combination gets to sway.
TEST_F(SwaySynthesizer, NoCombinationReachesTheSessionAndTheRestPlays) {
    test::check_no_combination_reaches_the_session(*this, playing(), test::session_key_cases(false));
}

// In a sway session the program plays through sway's virtual devices (an X11 synthesizer would
// move Xwayland's pointer only, which wev never sees), and Record says why it cannot record there.
TEST_F(SwaySynthesizer, ASwaySessionGetsTheSwayBackEnd) {
    std::unique_ptr<InputBackend> backend = make_input_backend();
    EXPECT_TRUE(backend->reaches_wayland_applications());
    std::unique_ptr<InputHook> recording = backend->create_recording_hook({}, {}, {});
    try {
        recording->start();
        ADD_FAILURE() << "a recording started";
    } catch (const HookError& e) {
        EXPECT_NE(std::string(e.what()).find("sway ne laisse aucun programme savoir où se trouve le pointeur"),
                  std::string::npos)
            << e.what();
    }

    const auto [left, top] = window_origin();
    const std::size_t moves_before = motions().size();
    std::unique_ptr<InputSynthesizer> synthesizer = backend->create_synthesizer();
    StopFlag stop;
    test::play_once(*synthesizer, read_script(R"([{"delay": 0, "type": "mouse_move", "x": 610, "y": 310}])"), stop);
    ASSERT_TRUE(e2e::wait_until([&] { return motions().size() > moves_before; }, 10s)) << wev_->log();
    EXPECT_EQ(motions().back().x + left, 610);
    EXPECT_EQ(motions().back().y + top, 310);
}

// The check at start of a sway session does not wait for ever for a sway that does not answer.
TEST_F(SwaySynthesizer, AStartWithASwayThatDoesNotAnswerGoesOnWithoutIt) {
    ASSERT_TRUE(wlr_virtual_input_available());
    const pid_t sway = session_->pid();
    ASSERT_EQ(kill(sway, SIGSTOP), 0);
    const e2e::ResumedAtEnd resume{sway};
    EXPECT_FALSE(wlr_virtual_input_available());
}

} // namespace
} // namespace mirvane
