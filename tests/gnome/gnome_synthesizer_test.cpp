// Playback through GNOME's remote desktop into a native Wayland client (wev), on a private
// headless GNOME session: where the pointer lands, which buttons, wheel steps and keys arrive, what
// the layout cannot type, that no key combination reaches the session, and that the session is
// open only while a synthesizer lives.
#include "engine/clock.h"
#include "engine/player.h"
#include "gnome/gnome_test.h"
#include "platform/gnome/gnome_backend.h"
#include "scripts/script_file.h"
#include "support/session_key_scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <linux/input-event-codes.h>
#include <optional>
#include <thread>

namespace mirvane {
namespace {

using namespace std::chrono_literals;
using test::key_lines;
using test::open_remote_desktop_sessions;
using test::WaylandEvent;

class GnomeSynthesizer : public test::GnomeSessionTest {
protected:
    ActionList script(const std::string& json) {
        std::string path = folder_ + "/script.json";
        std::ofstream(path) << json;
        return load_script_file(path);
    }

    // Plays `actions` once through a new synthesizer, as a playback run does.
    PlaybackOutcome play(const ActionList& actions, StopFlag& stop) {
        std::unique_ptr<InputSynthesizer> synthesizer = make_gnome_synthesizer("");
        SystemClock clock;
        Player player(*synthesizer, clock, stop);
        return player.play(actions, 1, [](const std::string&) {});
    }
};

TEST_F(GnomeSynthesizer, AScriptArrivesInANativeWaylandClient) {
    // Mutter's keymap without GNOME Shell is the US layout: it has no dead keys and no é.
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
        // B alone: Shift is added for the press only, as on X11.
        "press Shift_L", "press B B", "release Shift_L", "release b", "press Return", "release Return"};
    std::vector<WaylandEvent> events =
        received([&](const auto& events) { return key_lines(events).size() >= expected_keys.size(); });
    EXPECT_EQ(key_lines(events), expected_keys) << wev_->log();

    // Positions are relative to wev's window.
    std::vector<WaylandEvent> moves = motions();
    moves.erase(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(moves_before));
    ASSERT_EQ(moves.size(), 2u) << wev_->log();
    EXPECT_NEAR(moves[0].x + left, 600, test::MOVE_TOLERANCE);
    EXPECT_NEAR(moves[0].y + top, 300, test::MOVE_TOLERANCE);
    EXPECT_NEAR(moves[1].x + left, 700, test::MOVE_TOLERANCE);
    EXPECT_NEAR(moves[1].y + top, 420, test::MOVE_TOLERANCE);

    std::vector<std::string> pointer;
    for (const WaylandEvent& e : events) {
        if (e.kind == WaylandEvent::Kind::Button)
            pointer.push_back(std::string(e.pressed ? "press " : "release ") + std::to_string(e.code));
        if (e.kind == WaylandEvent::Kind::Axis)
            pointer.push_back((e.code == 0 ? "vertical " : "horizontal ") + std::string(e.value < 0 ? "-" : "+"));
    }
    EXPECT_EQ(pointer,
              (std::vector<std::string>{"press 272", "release 272", "vertical -", "vertical -", "horizontal -"}));
}

TEST_F(GnomeSynthesizer, AStoppedRunLetsGoOfWhatItHoldsAndTheSessionIsOpenOnlyWhileItRuns) {
    ASSERT_EQ(open_remote_desktop_sessions(), 1) << "the session's own devices";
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
    bool held = e2e::wait_until(
        [&] {
            auto events = wev_->events();
            return std::any_of(events.begin(), events.end(),
                               [](const WaylandEvent& e) { return e.kind == WaylandEvent::Kind::Button; });
        },
        10s);
    EXPECT_TRUE(held) << wev_->log();
    EXPECT_EQ(open_remote_desktop_sessions(), 2) << "the run's session";
    stop.set();
    run.join();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(open_remote_desktop_sessions(), 1) << "the run's session outlived it";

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

// Mutter switches the virtual terminal for Ctrl+Alt+F1...F12 (headless, it logs that it cannot)
// and keeps the key from the client: no combination gets there, each is counted, every other key
// reaches wev. The cases play one after another in one run, with what each pressed released. This
// session's layout has no Terminate_Server.
TEST_F(GnomeSynthesizer, NoCombinationReachesTheSessionAndTheRestPlays) {
    ActionList actions;
    std::uint64_t refused = 0;
    std::size_t sent = 0;
    for (const test::SessionKeyCase& c : test::session_key_cases(false)) {
        // Alt then a function key alone is one of Mutter's window keys (Alt+F4 closes wev's
        // window, Alt+F7 moves it with the keyboard): the orders that press those are left out.
        if (c.what.starts_with("Alt+F"))
            continue;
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
    EXPECT_EQ(session_->log().find("switch VT"), std::string::npos) << session_->log();
}

// Passes every call on, and counts the pointer moves once each has returned.
class CountingSynthesizer final : public InputSynthesizer {
public:
    explicit CountingSynthesizer(InputSynthesizer& inner) : inner_(inner) {}
    void move_to(std::int32_t x, std::int32_t y) override {
        inner_.move_to(x, y);
        ++moves;
    }
    void button(PointerButton b, bool down) override { inner_.button(b, down); }
    void scroll(std::int32_t dx, std::int32_t dy) override { inner_.scroll(dx, dy); }
    void key(const Key& k, bool down) override { inner_.key(k, down); }
    void finish() override { inner_.finish(); }
    std::atomic<std::uint64_t> moves{0};

private:
    InputSynthesizer& inner_;
};

// dbus-daemon's resident memory, in kB.
long resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// A million pointer moves without pauses go at Mutter's pace: the bus never holds more than the few
// calls in flight, so dbus-daemon does not grow, and a stop leaves no more than those to be
// performed. Mutter is paused (SIGSTOP) in the middle of the run, and a key is typed on the
// session's own keyboard: it queues behind what the run had sent by then, so the moves that wev
// gets after it are those that the run sent after it, while Mutter performed nothing. Then the
// stop request comes, and after the run's end a second key: every move of the run comes before it.
TEST_F(GnomeSynthesizer, AMillionMovesWithoutPausesGoAtMuttersPaceAndAStopLeavesOnlyTheCallsInFlight) {
    const auto [left, top] = window_origin();
    ActionList actions;
    for (int i = 0; i < 1000000; ++i)
        actions.push_back(Action::mouse_move(0, static_cast<std::int32_t>(left) + 20 + i % 600,
                                             static_cast<std::int32_t>(top) + 20 + (i / 600) % 440));
    const pid_t bus = session_->bus_pid();
    const long bus_before = resident_kb(bus);
    ASSERT_GT(bus_before, 0);
    std::atomic<long> bus_peak{bus_before};
    std::atomic<bool> watching{true};
    std::thread watch([&] {
        while (watching) {
            bus_peak = std::max(bus_peak.load(), resident_kb(bus));
            std::this_thread::sleep_for(10ms);
        }
    });

    auto moves_seen = [&] { return motions().size(); };
    const std::size_t moves_before = moves_seen(), events_before = wev_->events().size();
    std::unique_ptr<InputSynthesizer> gnome = make_gnome_synthesizer("");
    CountingSynthesizer counted(*gnome);
    SystemClock clock;
    StopFlag stop;
    PlaybackOutcome outcome;
    std::thread run([&] {
        Player player(counted, clock, stop);
        outcome = player.play(actions, 1, [](const std::string&) {});
    });
    const bool playing = e2e::wait_until([&] { return moves_seen() >= moves_before + 20000; }, 60s);
    EXPECT_TRUE(playing) << "wev had " << moves_seen() - moves_before << " of the run's moves, " << counted.moves
                         << " sent";

    kill(session_->mutter_pid(), SIGSTOP);
    const std::uint64_t sent_before_key = counted.moves;
    session_->devices().key(KEY_Z, true);
    session_->devices().key(KEY_Z, false);
    // Time for a run that Mutter's pace does not hold back to send many more.
    const bool more_sent =
        e2e::wait_until([&] { return counted.moves > sent_before_key + MAX_CALLS_IN_FLIGHT + 1; }, 1s);
    const std::uint64_t sent_after_key = counted.moves - sent_before_key;
    stop.set();
    kill(session_->mutter_pid(), SIGCONT);
    run.join();
    EXPECT_FALSE(more_sent) << sent_after_key << " moves sent while Mutter was paused";
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.total_actions_played, counted.moves);

    session_->devices().key(KEY_X, true);
    session_->devices().key(KEY_X, false);
    session_->devices().flush();
    std::vector<WaylandEvent> events = received(
        [](const auto& events) { return key_lines(events).size() >= 4 && key_lines(events)[2] == "press x x"; });
    watching = false;
    watch.join();
    ASSERT_EQ(key_lines(events), (std::vector<std::string>{"press z z", "release z", "press x x", "release x"}))
        << "the run's moves kept the session's keys waiting";

    // wev's moves from the run, counted by where they came: before the first key, between the keys, after both.
    std::size_t parts[3] = {0, 0, 0};
    std::size_t part = 0;
    for (std::size_t i = events_before; i < events.size(); ++i) {
        const WaylandEvent& e = events[i];
        if (e.kind == WaylandEvent::Kind::Key && e.pressed)
            ++part;
        else if (e.kind == WaylandEvent::Kind::Motion)
            ++parts[part];
    }
    EXPECT_LE(parts[1], MAX_CALLS_IN_FLIGHT + 1) << "moves that wev got after the paused Mutter's key";
    EXPECT_EQ(parts[2], 0u) << "moves that wev got after the run's end";
    std::cout << "The run sent " << counted.moves << " moves, wev got " << parts[0] + parts[1]
              << "; dbus-daemon grew by " << bus_peak - bus_before << " kB\n";
    EXPECT_LT(bus_peak - bus_before, 4096) << "kB that dbus-daemon grew by";
}

// When Mutter closes the run's session (here because PipeWire went away), the run ends at once,
// even in the middle of an hour-long wait, and says why.
TEST_F(GnomeSynthesizer, ARunWhoseSessionIsClosedEndsAtOnceAndSaysWhy) {
    ActionList actions = script(R"([
        {"delay": 0, "type": "key_press", "key": "Key.shift"},
        {"delay": 3600, "type": "key_release", "key": "Key.shift"}
    ])");
    StopFlag stop;
    PlaybackOutcome outcome;
    std::atomic<double> ended{0.0};
    std::thread run([&] {
        outcome = play(actions, stop);
        ended = monotonic_now();
    });
    const bool pressed = e2e::wait_until(
        [&] {
            auto lines = key_lines(wev_->events());
            return std::find(lines.begin(), lines.end(), "press Shift_L") != lines.end();
        },
        10s);
    EXPECT_TRUE(pressed) << wev_->log();
    const double killed = monotonic_now();
    session_->kill_pipewire();
    // Within seconds rather than an hour: how soon is measured, not asserted. Mutter itself must
    // have closed the session for the run to end.
    const bool over = e2e::wait_until([&] { return ended != 0.0; }, 30s);
    const int sessions = open_remote_desktop_sessions();
    if (!over)
        stop.set();
    run.join();
    if (!over && sessions == 2)
        GTEST_SKIP() << "this Mutter keeps its remote desktop sessions open when PipeWire goes away";
    ASSERT_TRUE(over) << "the run went on after its session was closed";
    std::cout << "The run ended " << (ended - killed) * 1000 << " ms after PipeWire was killed\n";
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(closing_status(outcome), "\u23F9\uFE0F Lecture interrompue : GNOME a fermé la session de contrôle "
                                       "à distance (le partage de l'écran a été arrêté).");
}

} // namespace
} // namespace mirvane
