// The playback tests that the Wayland sessions' back ends share (GNOME's remote desktop, KWin's
// emulated input server), as functions that a session's test calls with what differs there: each
// plays a script into wev through `play` and checks what wev received.
#pragma once

#include "engine/action_list.h"
#include "engine/player.h"
#include "support/session_key_scripts.h"
#include "wayland/wayland_session_test.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace mirvane::test {

// Plays `actions` once through a new synthesizer of the back end under test, as a playback run does.
using PlayFunction = std::function<PlaybackOutcome(const ActionList&, StopFlag&)>;

// Plays `actions` once through `synthesizer`, as a playback run does.
PlaybackOutcome play_once(InputSynthesizer& synthesizer, const ActionList& actions, StopFlag& stop);

// How many sockets this process has open.
std::size_t open_sockets();

// Moves, a click, wheel steps and keys, on the US layout of a fresh session (no dead keys, no é),
// arrive in wev: the moves within `move_tolerance` pixels of where they were sent. The dead key and
// the é are not played, unless the back end `adds_missing_keys` to the keymap: then they arrive too.
void check_a_script_arrives(WaylandSessionTest& session, const PlayFunction& play, double move_tolerance,
                            bool adds_missing_keys = false);

// A run stopped while it holds Shift and the right button lets go of both. `while_held` and
// `after_stop` check the back end's connections while the run holds them and once it has ended.
void check_a_stopped_run_lets_go(WaylandSessionTest& session, const PlayFunction& play,
                                 const std::function<void()>& while_held, const std::function<void()>& after_stop);

// The `cases`, played one after another in one run: no key combination that would switch the
// virtual terminal or end the server reaches wev, each refusal is counted, every other key arrives.
void check_no_combination_reaches_the_session(WaylandSessionTest& session, const PlayFunction& play,
                                              const std::vector<SessionKeyCase>& cases);

// A run, on a thread of its own, of a script that presses Shift, then waits an hour to release it
// (with `moving`, moving the pointer to and fro 20 times a second meanwhile): for the tests of a run
// that the compositor ends. The constructor returns once wev has seen the press (or after 10 s, a
// failure).
class HeldShiftRun {
public:
    HeldShiftRun(const WaylandSessionTest& session, const PlayFunction& play, bool moving = false);
    ~HeldShiftRun() { finish(); }
    HeldShiftRun(const HeldShiftRun&) = delete;
    HeldShiftRun& operator=(const HeldShiftRun&) = delete;

    // Whether the run ends by itself within `timeout`.
    bool ends_within(std::chrono::milliseconds timeout) const;
    // Stops the run if it still goes on, and waits for its end.
    void finish();
    // Once finished: how the run ended, and when (monotonic_now()).
    const PlaybackOutcome& outcome() const { return outcome_; }
    double ended_at() const { return ended_at_; }

private:
    StopFlag stop_;
    PlaybackOutcome outcome_;
    std::atomic<double> ended_at_{0.0}; // 0 while the run goes on
    std::thread thread_;
};

} // namespace mirvane::test
