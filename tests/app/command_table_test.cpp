// Every command in every state of the controller: what the table decides, and the command fired
// as the user fires it, with the activity, the status line, the boxes and the controls it leaves.
#include "support/controller_fixture.h"
#include "support/held_file.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

namespace mirvane {
namespace {

using test::FakeHook;
using test::process_events_until;

constexpr const char* LOADED = "Script chargé : 1 actions.";
constexpr const char* RECORDING = "🔴 Enregistrement en cours... (F8 pour arrêter)";
constexpr const char* PLAYING = "▶️ Lecture"; // how the status begins, at the start and at each pass
constexpr const char* STOPPED = "⏹️ Lecture arrêtée par l'utilisateur.";
constexpr const char* RECORDED_ONE = "Prêt. 1 actions enregistrées.";
constexpr const char* SAVE_STARTED = "💾 Sauvegarde de table.json...";
constexpr const char* LOAD_STARTED = "📂 Chargement de table.json... (F10 pour annuler)";

constexpr const char* STOP_PLAYBACK = "Veuillez arrêter la lecture avant d'enregistrer.";
constexpr const char* STOP_RECORDING = "Arrêtez l'enregistrement avant la lecture.";
constexpr const char* STOP_ACTIVITY = "Arrêtez l'activité en cours avant de charger.";
constexpr const char* STARTING = "⏳ Démarrage de l'enregistrement... (F8 pour annuler)";
constexpr const char* STOPPING = "⏳ Arrêt de l'enregistrement...";
constexpr const char* FILE_BUSY = "Un chargement ou une sauvegarde de script est déjà en cours.";
constexpr const char* LOST_BOX = "error|Erreur|Enregistrement arrêté : la source a disparu. Les 1 actions enregistrées "
                                 "jusque-là sont conservées.";

const char* const COMMAND_NAMES[] = {"Record", "Play", "F8",   "F12",         "F10",
                                     "Save",   "Load", "Quit", "HookStarted", "RecordingLost"};
const char* const ACTIVITY_NAMES[] = {"Idle", "Starting", "Recording", "Stopping", "Playing", "Loading", "Saving"};

using C = Command;
using A = Activity;

// Every state the controller can be in.
const State STATES[] = {{A::Idle},      {A::Idle, true},      {A::Starting}, {A::Starting, true},
                        {A::Recording}, {A::Recording, true}, {A::Stopping}, {A::Stopping, true},
                        {A::Playing},   {A::Playing, true},   {A::Loading},  {A::Saving}};

std::string name_of(const State& s) {
    return std::string(ACTIVITY_NAMES[static_cast<int>(s.activity)]) + (s.saving_behind ? "_saving_behind" : "");
}

struct Cell {
    Command command;
    State state;
    Verdict verdict;
    Activity after = state.activity; // Run: the activity it leads to, once the workers have done their part
    const char* status = nullptr;    // Run: how the status line then begins; null: as it was
    const char* box = nullptr;       // Run: the box it shows, if any
};

constexpr Verdict RUN{Outcome::Run};
constexpr Verdict IGNORED{Outcome::Ignore};
Verdict refused(const char* text) {
    return {Outcome::Refuse, text};
}

Cell runs(Command c, State s, Activity after, const char* status = nullptr, const char* box = nullptr) {
    return {c, s, RUN, after, status, box};
}
Cell refused(Command c, State s, const char* text) {
    return {c, s, refused(text)};
}
Cell ignored(Command c, State s) {
    return {c, s, IGNORED};
}

void PrintTo(const Cell& c, std::ostream* os) {
    *os << COMMAND_NAMES[static_cast<int>(c.command)] << " in " << name_of(c.state);
}

const State IDLE{A::Idle}, IDLE_SAVING{A::Idle, true}, STARTING_{A::Starting}, STARTING_SAVING{A::Starting, true},
    RECORDING_{A::Recording}, RECORDING_SAVING{A::Recording, true}, STOPPING_{A::Stopping},
    STOPPING_SAVING{A::Stopping, true}, PLAYING_{A::Playing}, PLAYING_SAVING{A::Playing, true}, LOADING{A::Loading},
    SAVING{A::Saving};

const Cell CELLS[] = {
    runs(C::Record, IDLE, A::Recording, RECORDING),
    runs(C::Play, IDLE, A::Playing, PLAYING),
    runs(C::F8, IDLE, A::Recording, RECORDING),
    runs(C::F12, IDLE, A::Playing, PLAYING),
    ignored(C::F10, IDLE),
    runs(C::Save, IDLE, A::Saving, SAVE_STARTED),
    runs(C::Load, IDLE, A::Loading, LOAD_STARTED),
    runs(C::Quit, IDLE, A::Idle),
    ignored(C::HookStarted, IDLE),
    ignored(C::RecordingLost, IDLE),

    // A save started during a recording still runs.
    runs(C::Record, IDLE_SAVING, A::Recording, RECORDING),
    runs(C::Play, IDLE_SAVING, A::Playing, PLAYING),
    runs(C::F8, IDLE_SAVING, A::Recording, RECORDING),
    runs(C::F12, IDLE_SAVING, A::Playing, PLAYING),
    ignored(C::F10, IDLE_SAVING),
    refused(C::Save, IDLE_SAVING, FILE_BUSY),
    refused(C::Load, IDLE_SAVING, FILE_BUSY),
    runs(C::Quit, IDLE_SAVING, A::Idle),
    ignored(C::HookStarted, IDLE_SAVING),
    ignored(C::RecordingLost, IDLE_SAVING),

    // The recording's hook is starting: F8 or the Record button calls the start off.
    runs(C::Record, STARTING_, A::Idle, LOADED),
    refused(C::Play, STARTING_, STOP_RECORDING),
    runs(C::F8, STARTING_, A::Idle, LOADED),
    ignored(C::F12, STARTING_),
    ignored(C::F10, STARTING_),
    runs(C::Save, STARTING_, A::Starting), // behind the start
    refused(C::Load, STARTING_, STOP_ACTIVITY),
    runs(C::Quit, STARTING_, A::Starting),
    runs(C::HookStarted, STARTING_, A::Recording, RECORDING),
    ignored(C::RecordingLost, STARTING_),

    runs(C::Record, STARTING_SAVING, A::Idle, LOADED),
    refused(C::Play, STARTING_SAVING, STOP_RECORDING),
    runs(C::F8, STARTING_SAVING, A::Idle, LOADED),
    ignored(C::F12, STARTING_SAVING),
    ignored(C::F10, STARTING_SAVING),
    refused(C::Save, STARTING_SAVING, FILE_BUSY),
    refused(C::Load, STARTING_SAVING, STOP_ACTIVITY),
    runs(C::Quit, STARTING_SAVING, A::Starting),
    runs(C::HookStarted, STARTING_SAVING, A::Recording, RECORDING),
    ignored(C::RecordingLost, STARTING_SAVING),

    runs(C::Record, RECORDING_, A::Idle, RECORDED_ONE),
    refused(C::Play, RECORDING_, STOP_RECORDING),
    runs(C::F8, RECORDING_, A::Idle, RECORDED_ONE),
    ignored(C::F12, RECORDING_),
    ignored(C::F10, RECORDING_),
    runs(C::Save, RECORDING_, A::Recording), // behind the recording
    refused(C::Load, RECORDING_, STOP_ACTIVITY),
    runs(C::Quit, RECORDING_, A::Recording),
    ignored(C::HookStarted, RECORDING_),
    runs(C::RecordingLost, RECORDING_, A::Idle, RECORDED_ONE, LOST_BOX),

    runs(C::Record, RECORDING_SAVING, A::Idle, RECORDED_ONE),
    refused(C::Play, RECORDING_SAVING, STOP_RECORDING),
    runs(C::F8, RECORDING_SAVING, A::Idle, RECORDED_ONE),
    ignored(C::F12, RECORDING_SAVING),
    ignored(C::F10, RECORDING_SAVING),
    refused(C::Save, RECORDING_SAVING, FILE_BUSY),
    refused(C::Load, RECORDING_SAVING, STOP_ACTIVITY),
    runs(C::Quit, RECORDING_SAVING, A::Recording),
    ignored(C::HookStarted, RECORDING_SAVING),
    runs(C::RecordingLost, RECORDING_SAVING, A::Idle, RECORDED_ONE, LOST_BOX),

    // The recording's hook is stopping.
    ignored(C::Record, STOPPING_),
    refused(C::Play, STOPPING_, STOP_RECORDING),
    ignored(C::F8, STOPPING_),
    ignored(C::F12, STOPPING_),
    ignored(C::F10, STOPPING_),
    runs(C::Save, STOPPING_, A::Stopping), // behind the stop
    refused(C::Load, STOPPING_, STOP_ACTIVITY),
    runs(C::Quit, STOPPING_, A::Stopping),
    ignored(C::HookStarted, STOPPING_),
    ignored(C::RecordingLost, STOPPING_),

    ignored(C::Record, STOPPING_SAVING),
    refused(C::Play, STOPPING_SAVING, STOP_RECORDING),
    ignored(C::F8, STOPPING_SAVING),
    ignored(C::F12, STOPPING_SAVING),
    ignored(C::F10, STOPPING_SAVING),
    refused(C::Save, STOPPING_SAVING, FILE_BUSY),
    refused(C::Load, STOPPING_SAVING, STOP_ACTIVITY),
    runs(C::Quit, STOPPING_SAVING, A::Stopping),
    ignored(C::HookStarted, STOPPING_SAVING),
    ignored(C::RecordingLost, STOPPING_SAVING),

    refused(C::Record, PLAYING_, STOP_PLAYBACK),
    ignored(C::Play, PLAYING_),
    ignored(C::F8, PLAYING_),
    ignored(C::F12, PLAYING_),
    runs(C::F10, PLAYING_, A::Idle, STOPPED),
    runs(C::Save, PLAYING_, A::Playing), // behind the playback
    refused(C::Load, PLAYING_, STOP_ACTIVITY),
    runs(C::Quit, PLAYING_, A::Playing),
    ignored(C::HookStarted, PLAYING_),
    ignored(C::RecordingLost, PLAYING_),

    refused(C::Record, PLAYING_SAVING, STOP_PLAYBACK),
    ignored(C::Play, PLAYING_SAVING),
    ignored(C::F8, PLAYING_SAVING),
    ignored(C::F12, PLAYING_SAVING),
    runs(C::F10, PLAYING_SAVING, A::Idle, STOPPED),
    refused(C::Save, PLAYING_SAVING, FILE_BUSY),
    refused(C::Load, PLAYING_SAVING, STOP_ACTIVITY),
    runs(C::Quit, PLAYING_SAVING, A::Playing),
    ignored(C::HookStarted, PLAYING_SAVING),
    ignored(C::RecordingLost, PLAYING_SAVING),

    ignored(C::Record, LOADING),
    ignored(C::Play, LOADING),
    ignored(C::F8, LOADING),
    ignored(C::F12, LOADING),
    runs(C::F10, LOADING, A::Idle, LOADED), // called off: the status from before the load
    refused(C::Save, LOADING, FILE_BUSY),
    refused(C::Load, LOADING, FILE_BUSY),
    runs(C::Quit, LOADING, A::Loading),
    ignored(C::HookStarted, LOADING),
    ignored(C::RecordingLost, LOADING),

    ignored(C::Record, SAVING),
    ignored(C::Play, SAVING),
    ignored(C::F8, SAVING),
    ignored(C::F12, SAVING),
    ignored(C::F10, SAVING),
    refused(C::Save, SAVING, FILE_BUSY),
    refused(C::Load, SAVING, FILE_BUSY),
    runs(C::Quit, SAVING, A::Saving),
    ignored(C::HookStarted, SAVING),
    ignored(C::RecordingLost, SAVING),
};

// The table holds what the cells say, and the cells name each command once in each state.
TEST(CommandTable, EveryCommandInEveryState) {
    for (const Cell& c : CELLS)
        EXPECT_EQ(decide(c.command, c.state), c.verdict) << ::testing::PrintToString(c);
    for (const State& state : STATES)
        for (int command = 0; command <= static_cast<int>(Command::RecordingLost); ++command) {
            const auto listed = std::count_if(std::begin(CELLS), std::end(CELLS), [&](const Cell& c) {
                return c.state == state && static_cast<int>(c.command) == command;
            });
            EXPECT_EQ(listed, 1) << COMMAND_NAMES[command] << " in " << name_of(state);
        }
    EXPECT_EQ(decide(Command::Quit, {A::Loading, true}), IGNORED) << "a state that cannot be runs nothing";
}

// What the window shows of the controls.
struct Controls {
    std::string record_text;
    bool record, play, checkbox, entry;
    bool operator==(const Controls&) const = default;
};

void PrintTo(const Controls& c, std::ostream* os) {
    *os << c.record_text << " record=" << c.record << " play=" << c.play << " checkbox=" << c.checkbox
        << " entry=" << c.entry;
}

Controls controls_in(Activity activity) {
    switch (activity) {
    case Activity::Idle:
        return {"🔴 Enregistrer (F8)", true, true, true, true};
    case Activity::Starting:
        return {"⏹️ Annuler (F8)", true, false, false, false};
    case Activity::Recording:
        return {"⏹️ Arrêter (F8)", true, false, false, false};
    case Activity::Stopping:
        return {"⏹️ Arrêter (F8)", false, false, false, false};
    default:
        return {"🔴 Enregistrer (F8)", false, false, false, false};
    }
}

// Whether the window's control for `command` takes input in `activity`: the Record button only
// idle, starting or recording, the Play button only idle. The menu and the hotkeys always do.
bool control_takes_input(Command command, Activity activity) {
    switch (command) {
    case Command::Record:
        return activity == Activity::Idle || activity == Activity::Starting || activity == Activity::Recording;
    case Command::Play:
        return activity == Activity::Idle;
    default:
        return true;
    }
}

class CommandTableTest : public test::ControllerFixture, public ::testing::WithParamInterface<Cell> {
protected:
    Controls controls() const {
        return {record_button()->text().toStdString(), record_button()->isEnabled(), play_button()->isEnabled(),
                loop_indefinitely_checkbox()->isEnabled(), loop_entry()->isEnabled()};
    }

    // Brings the controller into `state` the way the user does, and waits until its status line
    // has settled: a playback into a long wait, a load or a save held half done. A recording made
    // and stopped first leaves its hook's failure report to fire later.
    void enter(State state) {
        click_record();
        lost_ = recording_hook()->on_failure;
        click_record();
        set_actions({Action::mouse_move(30.0, 1, 1)});
        load = [this](const std::string& path, const FileProgress& p) { return held.load(path, p); };
        save = [this](const std::string& path, const ActionList& a, const FileProgress& p) { held.save(path, a, p); };
        auto save_behind = [&] {
            dialogs.paths.push_back("/scripts/held.json");
            choose("Sauvegarder Script...");
        };
        switch (state.activity) {
        case Activity::Starting:
            backend.hold_recording_starts();
            record_button()->click();
            if (state.saving_behind)
                save_behind();
            ASSERT_TRUE(process_events_until([&] { return backend.recording_start_gate->reached(); }));
            break;
        case Activity::Stopping:
            backend.hold_recording_stops();
            click_record();
            backend.move_through_newest_recording_hook(3, 4, monotonic_now());
            if (state.saving_behind)
                save_behind();
            record_button()->click();
            ASSERT_TRUE(process_events_until([&] { return backend.recording_stop_gate->reached(); }));
            break;
        case Activity::Idle:
            if (state.saving_behind) {
                click_record();
                backend.move_through_newest_recording_hook(3, 4, monotonic_now() + 30.0);
                save_behind();
                click_record();
            }
            break;
        case Activity::Recording:
            click_record();
            backend.move_through_newest_recording_hook(3, 4, monotonic_now());
            if (state.saving_behind)
                save_behind();
            break;
        case Activity::Playing:
            play_button()->click();
            ASSERT_TRUE(process_events_until([&] { return status().starts_with("▶️ Lecture... (Boucle 1/1"); }));
            if (state.saving_behind)
                save_behind();
            break;
        case Activity::Loading:
            dialogs.paths.push_back("/scripts/held.json");
            choose("Charger Script...");
            ASSERT_TRUE(process_events_until(
                [&] { return status() == "📂 Chargement de held.json... (F10 pour annuler) 50 %"; }));
            break;
        case Activity::Saving:
            dialogs.paths.push_back("/scripts/held.json");
            choose("Sauvegarder Script...");
            ASSERT_TRUE(process_events_until([&] { return status() == "💾 Sauvegarde de held.json... 50 %"; }));
            break;
        }
        ASSERT_TRUE(dialogs.boxes.empty());
        dialogs.dialog_titles.clear();
    }

    void fire(Command command) {
        dialogs.paths.push_back("/scripts/table.json");
        switch (command) {
        case Command::Record:
            return record_button()->click();
        case Command::Play:
            return play_button()->click();
        case Command::F8:
            return press_hotkey(HOTKEY_RECORD_TOGGLE, false);
        case Command::F12:
            return press_hotkey(HOTKEY_PLAY, false);
        case Command::F10:
            return press_hotkey(HOTKEY_STOP_PLAYBACK, false);
        case Command::Save:
            return choose("Sauvegarder Script...");
        case Command::Load:
            return choose("Charger Script...");
        case Command::Quit:
            return quit_from_the_menu();
        case Command::HookStarted: {
            // A start held by the test goes on; a stop held stays held.
            std::lock_guard lock(backend.mutex);
            if (backend.recording_start_gate)
                backend.recording_start_gate->open();
            return;
        }
        case Command::RecordingLost: {
            // The running recording's hook, or the one of the recording made before.
            FakeHook* hook = recording_hook();
            HookFailureCallback lost = hook != nullptr ? hook->on_failure : lost_;
            std::thread([&] { lost("la source a disparu"); }).join();
            QCoreApplication::processEvents();
            return;
        }
        }
    }

    test::HeldFile held;
    HookFailureCallback lost_;
};

// The cell as the user meets it: a control that takes no input in that activity does nothing,
// whatever the table says.
TEST_P(CommandTableTest, EachCommandInEachState) {
    const Cell& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(enter(c.state));
    const std::string status_before = status();
    ASSERT_EQ(controls(), controls_in(c.state.activity));

    ASSERT_NO_FATAL_FAILURE(fire(c.command));
    const bool reached = control_takes_input(c.command, c.state.activity);
    const Outcome outcome = reached ? c.verdict.outcome : Outcome::Ignore;
    const Activity after = outcome == Outcome::Run ? c.after : c.state.activity;
    ASSERT_TRUE(process_events_until([&] {
        return controls() == controls_in(after) &&
               (outcome != Outcome::Run || !c.status || status().starts_with(c.status));
    })) << "not in the activity it leads to: "
        << status();

    std::vector<std::string> boxes;
    if (outcome == Outcome::Refuse)
        boxes.push_back(std::string("warning|Avertissement|") + c.verdict.refusal);
    if (outcome == Outcome::Run && c.box)
        boxes.push_back(c.box);
    EXPECT_EQ(dialogs.boxes, boxes);
    const bool asks_for_a_file = outcome == Outcome::Run && (c.command == Command::Save || c.command == Command::Load);
    EXPECT_EQ(dialogs.dialog_titles.size(), asks_for_a_file ? 1u : 0u);
    if (outcome == Outcome::Run && c.status)
        EXPECT_TRUE(status().starts_with(c.status)) << status();
    else
        EXPECT_EQ(status(), status_before);
}

INSTANTIATE_TEST_SUITE_P(Cells, CommandTableTest, ::testing::ValuesIn(CELLS),
                         [](const ::testing::TestParamInfo<Cell>& info) {
                             return std::string(COMMAND_NAMES[static_cast<int>(info.param.command)]) + "_in_" +
                                    name_of(info.param.state);
                         });

} // namespace
} // namespace mirvane
