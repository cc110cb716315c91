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
#include "wayland/wayland_playback_checks.h"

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
    // Plays `actions` once through a new synthesizer, as a playback run does.
    PlaybackOutcome play(const ActionList& actions, StopFlag& stop) {
        std::unique_ptr<InputSynthesizer> synthesizer = make_gnome_synthesizer("");
        return test::play_once(*synthesizer, actions, stop);
    }
    test::PlayFunction playing() {
        return [this](const ActionList& actions, StopFlag& stop) { return play(actions, stop); };
    }
};

// Mutter's keymap without GNOME Shell is the US layout.
TEST_F(GnomeSynthesizer, AScriptArrivesInANativeWaylandClient) {
    test::check_a_script_arrives(*this, playing(), test::MOVE_TOLERANCE);
}

TEST_F(GnomeSynthesizer, AStoppedRunLetsGoOfWhatItHoldsAndTheSessionIsOpenOnlyWhileItRuns) {
    ASSERT_EQ(open_remote_desktop_sessions(), 1) << "the session's own devices";
    test::check_a_stopped_run_lets_go(
        *this, playing(), [] { EXPECT_EQ(open_remote_desktop_sessions(), 2) << "the run's session"; },
        [] { EXPECT_EQ(open_remote_desktop_sessions(), 1) << "the run's session outlived it"; });
}

// Mutter switches the virtual terminal for Ctrl+Alt+F1...F12 (headless, it logs that it cannot)
// and keeps the key from the client: no combination gets there. This session's layout has no
// Terminate_Server.
TEST_F(GnomeSynthesizer, NoCombinationReachesTheSessionAndTheRestPlays) {
    std::vector<test::SessionKeyCase> cases = test::session_key_cases(false);
    // Alt then a function key alone is one of Mutter's window keys (Alt+F4 closes wev's window,
    // Alt+F7 moves it with the keyboard): the orders that press those are left out.
    std::erase_if(cases, [](const test::SessionKeyCase& c) { return c.what.starts_with("Alt+F"); });
    test::check_no_combination_reaches_the_session(*this, playing(), cases);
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
// PipeWire gone: Mutter 43 closes the run's session; Mutter 48 keeps it open without its screen
// cast streams, performs keys and buttons, and refuses every pointer move.
TEST_F(GnomeSynthesizer, ARunThatGnomeClosesOrRefusesEndsAtOnceSaysWhyAndLetsGoWhereItCan) {
    test::HeldShiftRun run(*this, playing(), true);
    const double killed = monotonic_now();
    session_->kill_pipewire();
    // Within seconds rather than an hour: how soon is measured, not asserted.
    ASSERT_TRUE(run.ends_within(30s)) << "the run went on after GNOME could not play it";
    std::cout << "The run ended " << (run.ended_at() - killed) * 1000 << " ms after PipeWire was killed\n";
    EXPECT_TRUE(run.outcome().stopped);
    const std::string status = closing_status(run.outcome());
    const std::string closed = "\u23F9\uFE0F Lecture interrompue : GNOME a fermé la session de contrôle à distance "
                               "(le partage de l'écran a été arrêté).";
    const std::string refused =
        "\u23F9\uFE0F Lecture interrompue : GNOME refuse les actions de la lecture (« Unknown stream »).";
    EXPECT_TRUE(status == closed || status == refused) << status;
    if (status == refused) {
        // The session still takes keys: the run has let go of Shift.
        EXPECT_TRUE(e2e::wait_until(
            [&] {
                std::vector<std::string> keys = key_lines(wev().events());
                return !keys.empty() && keys.back() == "release Shift_L";
            },
            10s))
            << ::testing::PrintToString(key_lines(wev().events()));
    }
}

} // namespace
} // namespace mirvane
