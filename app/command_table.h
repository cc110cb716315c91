// What each command does in each state of the controller: it runs, it is refused with a warning
// that says why, or it is ignored. The buttons, the menu, the hotkeys and the reports of the
// controller's own workers all ask here before anything else, and nothing else refuses or ignores.
#pragma once

#include <string_view>

namespace mirvane {

// What the controller is doing: exactly one of these at a time, shown by the controls and the
// status line. Starting and Stopping are a recording's hook being started or stopped, on a thread
// of its own, before and after Recording. Loading and Saving are a script file read or written from Idle, which holds
// the controls until it ends; a save started during a recording or a playback runs behind it and leaves the activity as
// it is.
enum class Activity { Idle, Starting, Recording, Stopping, Playing, Loading, Saving };

// What the commands are decided by: the activity, and whether a save started during a recording
// or a playback still runs behind it (or behind the Idle that followed).
struct State {
    Activity activity;
    bool saving_behind = false;
    bool operator==(const State&) const = default;
};

// Every request the controller decides, on the UI thread. Record (the Record button), Play (the
// Play button), Save, Load and Quit (the menu and its shortcuts) come from the window. F8, F12
// and F10 are the global hotkeys: the hotkey hook's thread posts each press to the UI thread,
// which decides it there, in the state of that moment; F8 and F12 that run go on as Record and
// Play, which are decided in turn, and F10 stops a playback or calls a load off. HookStarted is
// the report of a recording's hook that has started, or failed to; RecordingLost the recording's
// own report that it cannot go on (its hook lost its source, or its list found no memory).
enum class Command { Record, Play, F8, F12, F10, Save, Load, Quit, HookStarted, RecordingLost };

enum class Outcome { Run, Refuse, Ignore };

struct Verdict {
    Outcome outcome;
    const char* refusal = nullptr; // for Refuse: the text of the warning shown
    // By the texts: the same literal may have one address per translation unit.
    bool operator==(const Verdict& other) const {
        return outcome == other.outcome && std::string_view(refusal != nullptr ? refusal : "") ==
                                               std::string_view(other.refusal != nullptr ? other.refusal : "");
    }
};

// The refusals' texts.
inline constexpr const char* STOP_PLAYBACK_BEFORE_RECORDING = "Veuillez arrêter la lecture avant d'enregistrer.";
inline constexpr const char* STOP_RECORDING_BEFORE_PLAYING = "Arrêtez l'enregistrement avant la lecture.";
inline constexpr const char* STOP_ACTIVITY_BEFORE_LOADING = "Arrêtez l'activité en cours avant de charger.";
inline constexpr const char* SCRIPT_FILE_BUSY = "Un chargement ou une sauvegarde de script est déjà en cours.";

// Any thread. A state the controller cannot be in (a save behind a load or a save) runs nothing.
Verdict decide(Command command, State state);

} // namespace mirvane
