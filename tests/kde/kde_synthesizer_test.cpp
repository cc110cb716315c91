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
#include "wayland/wayland_playback_checks.h"

#include <gtest/gtest.h>


namespace mirvane {
namespace {

using namespace std::chrono_literals;
using test::key_lines;
using test::WaylandEvent;

class KdeSynthesizer : public test::KwinSessionTest {
protected:
    PlaybackOutcome play(const ActionList& actions, StopFlag& stop) {
        std::unique_ptr<InputSynthesizer> synthesizer = make_kde_synthesizer("");
        return test::play_once(*synthesizer, actions, stop);
    }
    test::PlayFunction playing() {
        return [this](const ActionList& actions, StopFlag& stop) { return play(actions, stop); };
    }
};

// Exactly where sent, in KWin's logical pixels.
TEST_F(KdeSynthesizer, AScriptArrivesInANativeWaylandClient) {
    test::check_a_script_arrives(*this, playing(), 0.0);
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
    // A run connects to KWin (one socket, which libei and the connection's watch each hold), to the
    // bus and to Xwayland. (libei 1.3.901 keeps the keymap that KWin sends with each keyboard open
    // after the connection is gone, a file but no socket.)
    const std::size_t sockets_before = test::open_sockets();
    test::check_a_stopped_run_lets_go(
        *this, playing(),
        [&] {
            EXPECT_EQ(session_->emulated_input_clients(), 2) << "the run's connection";
            EXPECT_EQ(test::open_sockets(), sockets_before + 4)
                << "the run's connections to KWin, the bus and Xwayland";
        },
        [&] {
            EXPECT_EQ(test::open_sockets(), sockets_before) << "the run's connections are still open here";
            EXPECT_TRUE(e2e::wait_until([&] { return session_->emulated_input_clients() == 1; }, 10s))
                << "KWin still has " << session_->emulated_input_clients() << " clients";
        });
}

// When KWin ends the run's connection (here through its own D-Bus method, for every connection
// but the session's devices'), the run ends at once, even in the middle of an hour-long wait, says
// why, and KWin has let go of what the run held.
TEST_F(KdeSynthesizer, ARunWhoseConnectionKWinEndsEndsAtOnceAndSaysWhy) {
    test::HeldShiftRun run(*this, playing());
    // KWin numbers its connections in the order it hands them out.
    for (int cookie = session_->devices().cookie() + 1; cookie <= session_->devices().cookie() + 4; ++cookie)
        session_->end_connection(cookie);
    const bool over = run.ends_within(30s);
    run.finish();
    ASSERT_TRUE(over) << "the run went on after KWin ended its connection";
    EXPECT_TRUE(run.outcome().stopped);
    EXPECT_EQ(closing_status(run.outcome()),
              "\u23F9\uFE0F Lecture interrompue : KWin a fermé la connexion de saisie émulée.");
    const std::vector<std::string> keys =
        key_lines(received([](const auto& events) { return key_lines(events).size() >= 2; }));
    EXPECT_EQ(keys, (std::vector<std::string>{"press Shift_L", "release Shift_L"})) << wev_->log();
}

// Ctrl+Alt+F1...F12 would switch the virtual terminal: no combination gets to KWin.
TEST_F(KdeSynthesizer, NoCombinationReachesTheSessionAndTheRestPlays) {
    test::check_no_combination_reaches_the_session(*this, playing(), test::session_key_cases(false));
}

// In a Plasma Wayland session the program plays through KWin (an X11 synthesizer would move
// Xwayland's pointer only, which wev never sees).
TEST_F(KdeSynthesizer, APlasmaSessionGetsTheKdeBackEnd) {
    std::unique_ptr<InputBackend> backend = make_input_backend();
    EXPECT_TRUE(backend->reaches_wayland_applications());

    const auto [left, top] = window_origin();
    const std::size_t moves_before = motions().size();
    std::unique_ptr<InputSynthesizer> synthesizer = backend->create_synthesizer();
    StopFlag stop;
    test::play_once(*synthesizer, read_script(R"([{"delay": 0, "type": "mouse_move", "x": 610, "y": 310}])"), stop);
    ASSERT_TRUE(e2e::wait_until([&] { return motions().size() > moves_before; }, 10s)) << wev_->log();
    EXPECT_EQ(motions().back().x + left, 610);
    EXPECT_EQ(motions().back().y + top, 310);
}

} // namespace
} // namespace mirvane
