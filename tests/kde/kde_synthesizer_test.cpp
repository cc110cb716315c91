// Playback through KWin's emulated input server into a native Wayland client (wev), on a private
// headless KDE Plasma session: where the pointer lands, which buttons, wheel steps and keys arrive,
// that no key combination reaches the session, that a stopped run lets go of what it held, and
// that the connection to KWin lasts only as long as the run.
#include "engine/input_backend.h"
#include "engine/player.h"
#include "kde/kde_test.h"
#include "platform/kde/kde_backend.h"
#include "scripts/script_file.h"
#include "support/session_key_scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace mirvane {
namespace {

using namespace std::chrono_literals;
using test::key_lines;
using test::WaylandEvent;

class KdeSynthesizer : public test::KwinSessionTest {
protected:
    ActionList script(const std::string& json) {
        std::string path = folder_ + "/script.json";
        std::ofstream(path) << json;
        return load_script_file(path);
    }

    // Plays `actions` once through `synthesizer`, as a playback run does.
    static PlaybackOutcome play(InputSynthesizer& synthesizer, const ActionList& actions, StopFlag& stop) {
        SystemClock clock;
        Player player(synthesizer, clock, stop);
        return player.play(actions, 1, [](const std::string&) {});
    }
    PlaybackOutcome play(const ActionList& actions, StopFlag& stop) {
        std::unique_ptr<InputSynthesizer> synthesizer = make_kde_synthesizer("");
        return play(*synthesizer, actions, stop);
    }

    // The sockets that this process has open: a run connects to KWin (one socket, which libei and
    // the connection's watch each hold), to the bus and to Xwayland.
    // (libei 1.3.901 keeps the keymap that KWin sends with each keyboard open after the connection
    // is gone, a file but no socket.)
    static std::size_t open_sockets() {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            count += std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:");
        }
        return count;
    }

    // The buttons and wheel steps that wev received, as "press 272", "vertical -"...
    static std::vector<std::string> pointer_lines(const std::vector<WaylandEvent>& events) {
        std::vector<std::string> lines;
        for (const WaylandEvent& e : events) {
            if (e.kind == WaylandEvent::Kind::Button)
                lines.push_back(std::string(e.pressed ? "press " : "release ") + std::to_string(e.code));
            if (e.kind == WaylandEvent::Kind::Axis && e.value != 0)
                lines.push_back((e.code == 0 ? "vertical " : "horizontal ") + std::string(e.value < 0 ? "-" : "+"));
        }
        return lines;
    }
};

TEST_F(KdeSynthesizer, AScriptArrivesInANativeWaylandClient) {
    // KWin's keymap in a fresh session is the US layout: it has no dead keys and no é.
    ActionList actions = script(R"([
        {"delay": 0, "type": "mouse_move", "x": 600, "y": 300},
        {"delay": 0.02, "type": "mouse_move", "x": 700, "y": 420},
        {"delay": 0.02, "type": "mouse_press", "x": 700, "y": 420, "button": "left"},
        {"delay": 0.02, "type": "mouse_release", "x": 700, "y": 420, "button": "left"},
        {"delay": 0.02, "type": "mouse_scroll", "x": 700, "y": 420, "dx": -1, "dy": 2},
        {"delay": 0.02, "type": "key_press", "key": "a"},
        {"delay": 0.01, "type": "key_release", "key": "a"},
        {"delay": 0.01, "type": "key_press", "key": "Key.shift"},
        {"delay": 0.01, "type": "key_press", "key": "A"},
        {"delay": 0.01, "type": "key_release", "key": "A"},
        {"delay": 0.01, "type": "key_release", "key": "Key.shift"},
        {"delay": 0.01, "type": "key_press", "key": "B"},
        {"delay": 0.01, "type": "key_release", "key": "B"},
        {"delay": 0.01, "type": "key_press", "key": "Key.dead_acute"},
        {"delay": 0.01, "type": "key_release", "key": "Key.dead_acute"},
        {"delay": 0.01, "type": "key_press", "key": "é"},
        {"delay": 0.01, "type": "key_release", "key": "é"},
        {"delay": 0.01, "type": "key_press", "key": "Key.enter"},
        {"delay": 0.01, "type": "key_release", "key": "Key.enter"}
    ])");
    const auto [left, top] = window_origin();
    const std::size_t moves_before = motions().size();
    StopFlag stop;
    PlaybackOutcome outcome = play(actions, stop);
    EXPECT_FALSE(outcome.stopped);
    // The dead key's press and the é's press: nothing to type them with on this layout.
    EXPECT_EQ(outcome.not_played, 2u);

    const std::vector<std::string> expected_keys = {
        "press a a", "release a", "press Shift_L", "press A A", "release A", "release Shift_L",
        // B alone: Shift is added for the press only.
        "press Shift_L", "press B B", "release Shift_L", "release b", "press Return", "release Return"};
    std::vector<WaylandEvent> events =
        received([&](const auto& events) { return key_lines(events).size() >= expected_keys.size(); });
    EXPECT_EQ(key_lines(events), expected_keys) << wev_->log();

    // Exactly where sent, in KWin's logical pixels; wev's positions are relative to its window.
    std::vector<WaylandEvent> moves = motions();
    moves.erase(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(moves_before));
    ASSERT_EQ(moves.size(), 2u) << wev_->log();
    EXPECT_EQ(moves[0].x + left, 600);
    EXPECT_EQ(moves[0].y + top, 300);
    EXPECT_EQ(moves[1].x + left, 700);
    EXPECT_EQ(moves[1].y + top, 420);
    EXPECT_EQ(pointer_lines(events),
              (std::vector<std::string>{"press 272", "release 272", "vertical -", "vertical -", "horizontal -"}));
}

// Two outputs side by side: wev's window is on the second, where the pointer was when it opened.
class KdeSynthesizerOnTwoMonitors : public KdeSynthesizer {
protected:
    KdeSynthesizerOnTwoMonitors() { outputs_ = 2; }
};

TEST_F(KdeSynthesizerOnTwoMonitors, MovesLandExactlyOnTheSecondMonitor) {
    const auto [left, top] = window_origin();
    ASSERT_GE(left, 1280) << "wev's window is not on the second monitor";
    const std::size_t moves_before = motions().size();
    const std::vector<std::pair<std::int32_t, std::int32_t>> points = {
        {static_cast<std::int32_t>(left) + 5, static_cast<std::int32_t>(top) + 7},
        {static_cast<std::int32_t>(left) + 600, static_cast<std::int32_t>(top) + 400}};
    ActionList actions;
    for (const auto& [x, y] : points)
        actions.push_back(Action::mouse_move(0, x, y));
    StopFlag stop;
    play(actions, stop);
    ASSERT_TRUE(e2e::wait_until([&] { return motions().size() >= moves_before + points.size(); }, 10s)) << wev_->log();
    std::vector<WaylandEvent> moves = motions();
    moves.erase(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(moves_before));
    ASSERT_EQ(moves.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(moves[i].x + left, points[i].first);
        EXPECT_EQ(moves[i].y + top, points[i].second);
    }
}

TEST_F(KdeSynthesizer, AStoppedRunLetsGoOfWhatItHoldsAndItsConnectionEndsWithIt) {
    ASSERT_EQ(session_->emulated_input_clients(), 1) << "the session's own devices";
    const std::size_t sockets_before = open_sockets();
    ActionList actions = script(R"([
        {"delay": 0, "type": "mouse_move", "x": 640, "y": 360},
        {"delay": 0.01, "type": "key_press", "key": "Key.shift"},
        {"delay": 0.01, "type": "mouse_press", "x": 640, "y": 360, "button": "right"},
        {"delay": 60, "type": "key_release", "key": "Key.shift"},
        {"delay": 0.01, "type": "mouse_release", "x": 640, "y": 360, "button": "right"}
    ])");
    StopFlag stop;
    PlaybackOutcome outcome;
    std::thread run([&] { outcome = play(actions, stop); });
    const bool held = e2e::wait_until(
        [&] {
            auto events = wev_->events();
            return std::any_of(events.begin(), events.end(),
                               [](const WaylandEvent& e) { return e.kind == WaylandEvent::Kind::Button; });
        },
        10s);
    EXPECT_TRUE(held) << wev_->log();
    EXPECT_EQ(session_->emulated_input_clients(), 2) << "the run's connection";
    EXPECT_EQ(open_sockets(), sockets_before + 4) << "the run's connections to KWin, the bus and Xwayland";
    stop.set();
    run.join();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(open_sockets(), sockets_before) << "the run's connections are still open here";
    EXPECT_TRUE(e2e::wait_until([&] { return session_->emulated_input_clients() == 1; }, 10s))
        << "KWin still has " << session_->emulated_input_clients() << " clients";

    std::vector<WaylandEvent> events = received([](const auto& events) {
        return std::count_if(events.begin(), events.end(), [](const WaylandEvent& e) {
                   return (e.kind == WaylandEvent::Kind::Button || e.kind == WaylandEvent::Kind::Key) && !e.pressed;
               }) >= 2;
    });
    std::vector<std::string> held_and_released;
    for (const WaylandEvent& e : events) {
        if (e.kind == WaylandEvent::Kind::Button)
            held_and_released.push_back(std::string(e.pressed ? "press " : "release ") + std::to_string(e.code));
        if (e.kind == WaylandEvent::Kind::Key)
            held_and_released.push_back(std::string(e.pressed ? "press " : "release ") + e.keysym);
    }
    EXPECT_EQ(held_and_released,
              (std::vector<std::string>{"press Shift_L", "press 273", "release 273", "release Shift_L"}))
        << wev_->log();
}

// When KWin ends the run's connection (here through its own D-Bus method, for every connection
// but the session's devices'), the run ends at once, even in the middle of an hour-long wait, says
// why, and KWin has let go of what the run held.
TEST_F(KdeSynthesizer, ARunWhoseConnectionKWinEndsEndsAtOnceAndSaysWhy) {
    ActionList actions = script(R"([
        {"delay": 0, "type": "key_press", "key": "Key.shift"},
        {"delay": 3600, "type": "key_release", "key": "Key.shift"}
    ])");
    StopFlag stop;
    PlaybackOutcome outcome;
    std::atomic<bool> ended{false};
    std::thread run([&] {
        outcome = play(actions, stop);
        ended = true;
    });
    const bool pressed = e2e::wait_until(
        [&] {
            auto lines = key_lines(wev_->events());
            return std::find(lines.begin(), lines.end(), "press Shift_L") != lines.end();
        },
        10s);
    EXPECT_TRUE(pressed) << wev_->log();
    // KWin numbers its connections in the order it hands them out.
    for (int cookie = session_->devices().cookie() + 1; cookie <= session_->devices().cookie() + 4; ++cookie)
        session_->end_connection(cookie);
    const bool over = e2e::wait_until([&] { return ended.load(); }, 30s);
    if (!over)
        stop.set();
    run.join();
    ASSERT_TRUE(over) << "the run went on after KWin ended its connection";
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(closing_status(outcome),
              "\u23F9\uFE0F Lecture interrompue : KWin a fermé la connexion de saisie émulée.");
    const std::vector<std::string> keys =
        key_lines(received([](const auto& events) { return key_lines(events).size() >= 2; }));
    EXPECT_EQ(keys, (std::vector<std::string>{"press Shift_L", "release Shift_L"})) << wev_->log();
}

// Ctrl+Alt+F1...F12 would switch the virtual terminal, Ctrl+Alt+Backspace end the server: no
// combination gets to KWin, each is counted, every other key reaches wev. The cases play one after
// another in one run, with what each pressed released.
TEST_F(KdeSynthesizer, NoCombinationReachesTheSessionAndTheRestPlays) {
    ActionList actions;
    std::uint64_t refused = 0;
    std::size_t sent = 0;
    for (const test::SessionKeyCase& c : test::session_key_cases(false)) {
        for (const Action& a : c.actions) {
            actions.push_back(a);
            sent += a.compact().type == ActionType::KeyPress;
        }
        refused += c.refused;
        sent -= c.refused;
    }
    StopFlag stop;
    PlaybackOutcome outcome = play(actions, stop);
    EXPECT_EQ(outcome.not_played, refused);
    EXPECT_EQ(outcome.total_actions_played, actions.size());

    auto presses = [](const std::vector<WaylandEvent>& events) {
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const WaylandEvent& e) {
            return e.kind == WaylandEvent::Kind::Key && e.pressed;
        }));
    };
    std::vector<WaylandEvent> events = received([&](const auto& events) { return presses(events) >= sent; });
    EXPECT_EQ(presses(events), sent) << wev_->log();
    for (const WaylandEvent& e : events)
        EXPECT_FALSE(e.kind == WaylandEvent::Kind::Key &&
                     (e.keysym.starts_with("XF86Switch_VT") || e.keysym == "Terminate_Server"))
            << e.keysym;
}

// In a Plasma Wayland session the program plays through KWin (an X11 synthesizer would move
// Xwayland's pointer only, which wev never sees), and Record says that it cannot record there.
TEST_F(KdeSynthesizer, APlasmaSessionGetsTheKdeBackEnd) {
    std::unique_ptr<InputBackend> backend = make_input_backend();
    EXPECT_TRUE(backend->reaches_wayland_applications());
    std::unique_ptr<InputHook> recording = backend->create_recording_hook({}, {}, {});
    try {
        recording->start();
        ADD_FAILURE() << "a recording started";
    } catch (const HookError& e) {
        EXPECT_NE(std::string(e.what()).find("KDE Plasma"), std::string::npos) << e.what();
    }

    const auto [left, top] = window_origin();
    const std::size_t moves_before = motions().size();
    std::unique_ptr<InputSynthesizer> synthesizer = backend->create_synthesizer();
    StopFlag stop;
    play(*synthesizer, script(R"([{"delay": 0, "type": "mouse_move", "x": 610, "y": 310}])"), stop);
    ASSERT_TRUE(e2e::wait_until([&] { return motions().size() > moves_before; }, 10s)) << wev_->log();
    EXPECT_EQ(motions().back().x + left, 610);
    EXPECT_EQ(motions().back().y + top, 310);
}

} // namespace
} // namespace mirvane
