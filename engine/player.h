// Replays a list of records: waits each record's delay and synthesizes its event, pass by pass.
#pragma once

#include "engine/action.h"
#include "engine/clock.h"
#include "platform/input_synthesizer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mirvane {

struct PlaybackOutcome {
    bool stopped = false;
    std::uint64_t total_actions_played = 0;
    double elapsed = 0.0; // seconds, when not stopped
};

// "▶️ Lecture... (Boucle {n}/{total}, F10 pour arrêter)"; an endless run (no limit) shows "∞".
std::string pass_status(std::uint64_t pass, std::optional<std::uint64_t> pass_limit);
// The stopped or finished text of the closing step.
std::string closing_status(const PlaybackOutcome& outcome);

class Player {
public:
    Player(InputSynthesizer& synthesizer, Clock& clock, StopFlag& stop_playback_flag);

    // The worker's body. `pass_limit` is nullopt for an endless run. `show_status` has the UI
    // thread run update_status and returns once it has run. Holds and releases: every key and
    // button the run pressed is released before this returns.
    PlaybackOutcome _play_actions(const ActionList& actions, std::optional<std::uint64_t> pass_limit,
                                  const std::function<void(const std::string&)>& show_status);

    // Any thread: synthesize nothing more, ever, and release what the run holds. For quitting
    // while a run is active; the worker may be anywhere in _play_actions.
    void abandon();
};

} // namespace mirvane
