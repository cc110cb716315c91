#include "app/command_table.h"

namespace mirvane {
namespace {

constexpr Verdict RUNS{Outcome::Run};
constexpr Verdict IGNORED{Outcome::Ignore};
constexpr Verdict STOP_PLAYBACK_FIRST{Outcome::Refuse, STOP_PLAYBACK_BEFORE_RECORDING};
constexpr Verdict STOP_RECORDING_FIRST{Outcome::Refuse, STOP_RECORDING_BEFORE_PLAYING};
constexpr Verdict STOP_ACTIVITY_FIRST{Outcome::Refuse, STOP_ACTIVITY_BEFORE_LOADING};
constexpr Verdict FILE_BUSY{Outcome::Refuse, SCRIPT_FILE_BUSY};

constexpr int COMMANDS = static_cast<int>(Command::Quit) + 1;
constexpr int ACTIVITIES = static_cast<int>(Activity::Saving) + 1;

// One row per command, in the order of Command; one column per activity, in the order of Activity.
// The hotkeys' rows refuse nothing: no warning can be shown from the hotkey hook's thread.
// clang-format off
constexpr Verdict TABLE[COMMANDS][ACTIVITIES] = {
    //           Idle     Recording             Playing               Loading    Saving
    /* Record */ {RUNS,    RUNS,                 STOP_PLAYBACK_FIRST,  IGNORED,   IGNORED},
    /* Play   */ {RUNS,    STOP_RECORDING_FIRST, IGNORED,              IGNORED,   IGNORED},
    /* Stop   */ {IGNORED, IGNORED,              RUNS,                 IGNORED,   IGNORED},
    /* F8     */ {RUNS,    RUNS,                 IGNORED,              IGNORED,   IGNORED},
    /* F12    */ {RUNS,    IGNORED,              IGNORED,              IGNORED,   IGNORED},
    /* F10    */ {IGNORED, IGNORED,              RUNS,                 RUNS,      IGNORED},
    /* Save   */ {RUNS,    RUNS,                 RUNS,                 FILE_BUSY, FILE_BUSY},
    /* Load   */ {RUNS,    STOP_ACTIVITY_FIRST,  STOP_ACTIVITY_FIRST,  FILE_BUSY, FILE_BUSY},
    /* Quit   */ {RUNS,    RUNS,                 RUNS,                 RUNS,      RUNS},
};
// clang-format on

} // namespace

Verdict decide(Command command, Activity activity) {
    return TABLE[static_cast<int>(command)][static_cast<int>(activity)];
}

} // namespace mirvane
