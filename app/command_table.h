// What each command does in each of the controller's activities: it runs, it is refused with a
// warning that says why, or it is ignored. The buttons, the menu and the hotkeys all ask here
// before anything else.
#pragma once

namespace mirvane {

// What the controller is doing: exactly one of these at a time, shown by the controls and the
// status line. Loading and Saving are a script file read or written from Idle, which holds the
// controls until it ends; a save started during a recording or a playback runs behind it and
// leaves the activity as it is.
enum class Activity { Idle, Recording, Playing, Loading, Saving };

// Every request the user can make. Record (the Record button), Play (the Play button), Stop (a
// playback's stop), Save, Load and Quit (the menu and its shortcuts) are decided on the UI thread.
// F8, F12 and F10 are the global hotkeys: the hotkey hook's thread posts each press to the UI
// thread, which decides it there, in the activity of that moment; one that runs goes on as its
// command (Record, Play, or Stop and a load's cancel), which is decided in turn.
enum class Command { Record, Play, Stop, F8, F12, F10, Save, Load, Quit };

enum class Outcome { Run, Refuse, Ignore };

struct Verdict {
    Outcome outcome;
    const char* refusal = nullptr; // for Refuse: the text of the warning shown
};

// The refusals' texts.
inline constexpr const char* STOP_PLAYBACK_BEFORE_RECORDING = "Veuillez arrêter la lecture avant d'enregistrer.";
inline constexpr const char* STOP_RECORDING_BEFORE_PLAYING = "Arrêtez l'enregistrement avant la lecture.";
inline constexpr const char* STOP_ACTIVITY_BEFORE_LOADING = "Arrêtez l'activité en cours avant de charger.";
inline constexpr const char* SCRIPT_FILE_BUSY = "Un chargement ou une sauvegarde de script est déjà en cours.";

// Any thread.
Verdict decide(Command command, Activity activity);

} // namespace mirvane
