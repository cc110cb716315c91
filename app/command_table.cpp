#include "app/command_table.h"

namespace mirvane {
namespace {

constexpr Verdict RUN{Outcome::Run};
constexpr Verdict IGNORE{Outcome::Ignore};
constexpr Verdict STOP_PLAY{Outcome::Refuse, STOP_PLAYBACK_BEFORE_RECORDING};
constexpr Verdict STOP_REC{Outcome::Refuse, STOP_RECORDING_BEFORE_PLAYING};
constexpr Verdict STOP_ALL{Outcome::Refuse, STOP_ACTIVITY_BEFORE_LOADING};
constexpr Verdict FILE_BUSY{Outcome::Refuse, SCRIPT_FILE_BUSY};

constexpr int COMMANDS = static_cast<int>(Command::RecordingLost) + 1;
constexpr bool SAVING = true;

struct Row {
    State state;
    Verdict verdicts[COMMANDS]; // in the order of Command
};

using enum Activity;

// One row per state the controller can be in, one column per command. The hotkeys' columns
// refuse nothing: a hotkey pressed at the wrong moment, from another application, is not worth a
// box.
// clang-format off
constexpr Row TABLE[] = {
    //                   Record     Play      F8      F12     F10     Save       Load       Quit Started Lost
    {{Idle},             {RUN,      RUN,      RUN,    RUN,    IGNORE, RUN,       RUN,       RUN, IGNORE, IGNORE}},
    {{Idle, SAVING},     {RUN,      RUN,      RUN,    RUN,    IGNORE, FILE_BUSY, FILE_BUSY, RUN, IGNORE, IGNORE}},
    {{Starting},         {RUN,      STOP_REC, RUN,    IGNORE, IGNORE, RUN,       STOP_ALL,  RUN, RUN,    IGNORE}},
    {{Starting, SAVING}, {RUN,      STOP_REC, RUN,    IGNORE, IGNORE, FILE_BUSY, STOP_ALL,  RUN, RUN,    IGNORE}},
    {{Recording},        {RUN,      STOP_REC, RUN,    IGNORE, IGNORE, RUN,       STOP_ALL,  RUN, IGNORE, RUN}},
    {{Recording, SAVING}, {RUN,      STOP_REC, RUN,    IGNORE, IGNORE, FILE_BUSY, STOP_ALL,  RUN, IGNORE, RUN}},
    {{Stopping},         {IGNORE,   STOP_REC, IGNORE, IGNORE, IGNORE, RUN,       STOP_ALL,  RUN, IGNORE, IGNORE}},
    {{Stopping, SAVING}, {IGNORE,   STOP_REC, IGNORE, IGNORE, IGNORE, FILE_BUSY, STOP_ALL,  RUN, IGNORE, IGNORE}},
    {{Playing},          {STOP_PLAY, IGNORE,   IGNORE, IGNORE, RUN,    RUN,       STOP_ALL,  RUN, IGNORE, IGNORE}},
    {{Playing, SAVING},  {STOP_PLAY, IGNORE,   IGNORE, IGNORE, RUN,    FILE_BUSY, STOP_ALL,  RUN, IGNORE, IGNORE}},
    {{Loading},          {IGNORE,   IGNORE,   IGNORE, IGNORE, RUN,    FILE_BUSY, FILE_BUSY, RUN, IGNORE, IGNORE}},
    {{Saving},           {IGNORE,   IGNORE,   IGNORE, IGNORE, IGNORE, FILE_BUSY, FILE_BUSY, RUN, IGNORE, IGNORE}},
};
// clang-format on

} // namespace

Verdict decide(Command command, State state) {
    for (const Row& row : TABLE)
        if (row.state == state)
            return row.verdicts[static_cast<int>(command)];
    return IGNORE;
}

} // namespace mirvane
