// Replays a list of records: waits each record's delay and synthesizes its event, pass by pass.
#pragma once

#include "engine/action_list.h"
#include "engine/clock.h"
#include "engine/input_synthesizer.h"
#include "engine/playback_step.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mirvane {

struct PlaybackOutcome {
    bool stopped = false;
    std::uint64_t total_actions_played = 0;
    double elapsed = 0.0; // seconds, when not stopped
    // Records not played: those the synthesizer failed on (a key that the layout cannot type, an
    // event that the system refused) and key presses that it refused because they would act on the
    // server or the session (RefusedKeyError). Counted in total_actions_played too, and reported by
    // closing_status.
    std::uint64_t not_played = 0;
    // Why the run ended before its end when synthesis ended for good (InputSynthesizer::on_lost),
    // in French; empty otherwise. Such a run is also stopped.
    std::string lost{};
};

// "▶️ Lecture... (Boucle {n}/{total}, F10 pour arrêter)"; an endless run (no limit) shows "∞".
std::string pass_status(std::uint64_t pass, std::optional<std::uint64_t> pass_limit);
// The stopped or finished text of the closing step; when records could not be played, a second
// line says how many.
std::string closing_status(const PlaybackOutcome& outcome);

class Player {
public:
    // The three objects outlive the player. The synthesizer is used under the player's own lock,
    // so abandon() may reach it from another thread while a run is active.
    // When the synthesizer reports that synthesis has ended for good, the run stops at once, as
    // for a stop request (the flag is set), and its outcome says why.
    Player(InputSynthesizer& synthesizer, Clock& clock, StopFlag& stop_playback_flag);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The worker's body. `pass_limit` is nullopt for an endless run. `show_status` has the UI
    // thread run update_status and returns once it has run. Holds and releases: every key and
    // button the run pressed is released before this returns, then the synthesizer's finish()
    // runs. A stop request ends the current wait at once; the record behind it is not performed.
    // A key press for a key that the run already holds is not sent again: a held key is recorded
    // as repeated presses, and the server's own autorepeat repeats it on replay as it did then.
    // Records that cannot be performed synthesize nothing and still count; those that the
    // synthesizer fails on are counted in not_played as well, and the run goes on. A key press
    // that it refuses (RefusedKeyError) is counted so, and the key's release is then not sent.
    PlaybackOutcome play(const ActionList& actions, std::optional<std::uint64_t> pass_limit,
                         const std::function<void(const std::string&)>& show_status);

    // Any thread: synthesize nothing more, ever, and release what the run holds. For quitting
    // while a run is active; the worker may be anywhere in play(). Once this returns, this
    // player sends no further event; the worker itself goes on until its run ends.
    void abandon();

private:
    struct Held {
        bool is_key = false;
        Key key{};
        PointerButton button{};
    };
    void perform(const PlaybackStep& step);
    // Whether the step is for a key whose press was refused: its release is dropped (true), a
    // repeated press throws RefusedKeyError. With synthesis_lock_ held.
    bool refused_key(const PlaybackStep& step);
    bool try_perform(const PlaybackStep& step); // false when the synthesizer failed on it
    void scroll_by(std::int32_t dx, std::int32_t dy);
    void release_held_and_finish(bool at_once); // with synthesis_lock_ held
    void end_of_run();

    InputSynthesizer& synthesizer_;
    Clock& clock_;
    StopFlag& stop_playback_flag_;
    std::mutex lost_lock_;
    std::string lost_reason_;   // guarded by lost_lock_: set once synthesis has ended for good
    std::mutex synthesis_lock_; // taken around each synthesis step, and by abandon()
    bool abandoned_ = false;    // guarded by synthesis_lock_
    std::vector<Held> held_;    // guarded by synthesis_lock_: pressed by the run, in press order
    std::vector<Key> refused_;  // guarded by synthesis_lock_: presses refused, not yet released
};

} // namespace mirvane
