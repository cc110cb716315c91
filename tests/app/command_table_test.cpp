// Every command in every activity, fired as the user fires it: whether it runs, is refused with
// its warning or is ignored, and the activity, the status line and the controls it leaves.
#include "support/controller_fixture.h"
#include "support/held_file.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mirvane {
namespace {

using test::process_events_until;

constexpr const char* READY = "Prêt. (F8: Rec/Stop, F12: Play, F10: Stop Play)";
constexpr const char* RECORDING = "🔴 Enregistrement en cours... (F8 pour arrêter)";
constexpr const char* PLAYING = "▶️ Lecture"; // how the status begins, at the start and at each pass
constexpr const char* STOPPED = "⏹️ Lecture arrêtée par l'utilisateur.";
constexpr const char* RECORDED_ONE = "Prêt. 1 actions enregistrées.";
constexpr const char* SAVE_STARTED = "💾 Sauvegarde de table.json...";
constexpr const char* LOAD_STARTED = "📂 Chargement de table.json... (F10 pour annuler)";

constexpr const char* STOP_PLAYBACK = "Veuillez arrêter la lecture avant d'enregistrer.";
constexpr const char* STOP_RECORDING = "Arrêtez l'enregistrement avant la lecture.";
constexpr const char* STOP_ACTIVITY = "Arrêtez l'activité en cours avant de charger.";
constexpr const char* FILE_BUSY = "Un chargement ou une sauvegarde de script est déjà en cours.";

const char* const COMMAND_NAMES[] = {"Record", "Play", "Stop", "F8", "F12", "F10", "Save", "Load", "Quit"};
const char* const ACTIVITY_NAMES[] = {"Idle", "Recording", "Playing", "Loading", "Saving"};

struct Cell {
    Command command;
    Activity activity;
    Outcome outcome;
    const char* refusal = nullptr; // Refuse: the warning's text
    Activity after = activity;     // Run: the activity it leads to, once the workers have done their part
    const char* status = nullptr;  // Run: how the status line then begins; null: as it was
};

Cell runs(Command c, Activity a, Activity after, const char* status = nullptr) {
    return {c, a, Outcome::Run, nullptr, after, status};
}
Cell refused(Command c, Activity a, const char* text) {
    return {c, a, Outcome::Refuse, text};
}
Cell ignored(Command c, Activity a) {
    return {c, a, Outcome::Ignore};
}

void PrintTo(const Cell& c, std::ostream* os) {
    *os << COMMAND_NAMES[static_cast<int>(c.command)] << " in " << ACTIVITY_NAMES[static_cast<int>(c.activity)];
}

using C = Command;
using A = Activity;

const Cell CELLS[] = {
    runs(C::Record, A::Idle, A::Recording, RECORDING),
    runs(C::Play, A::Idle, A::Playing, PLAYING),
    ignored(C::Stop, A::Idle),
    runs(C::F8, A::Idle, A::Recording, RECORDING),
    runs(C::F12, A::Idle, A::Playing, PLAYING),
    ignored(C::F10, A::Idle),
    runs(C::Save, A::Idle, A::Saving, SAVE_STARTED),
    runs(C::Load, A::Idle, A::Loading, LOAD_STARTED),
    runs(C::Quit, A::Idle, A::Idle),

    runs(C::Record, A::Recording, A::Idle, RECORDED_ONE),
    refused(C::Play, A::Recording, STOP_RECORDING),
    ignored(C::Stop, A::Recording),
    runs(C::F8, A::Recording, A::Idle, RECORDED_ONE),
    ignored(C::F12, A::Recording),
    ignored(C::F10, A::Recording),
    runs(C::Save, A::Recording, A::Recording), // behind the recording
    refused(C::Load, A::Recording, STOP_ACTIVITY),
    runs(C::Quit, A::Recording, A::Recording),

    refused(C::Record, A::Playing, STOP_PLAYBACK),
    ignored(C::Play, A::Playing),
    runs(C::Stop, A::Playing, A::Idle, STOPPED),
    ignored(C::F8, A::Playing),
    ignored(C::F12, A::Playing),
    runs(C::F10, A::Playing, A::Idle, STOPPED),
    runs(C::Save, A::Playing, A::Playing), // behind the playback
    refused(C::Load, A::Playing, STOP_ACTIVITY),
    runs(C::Quit, A::Playing, A::Playing),

    ignored(C::Record, A::Loading),
    ignored(C::Play, A::Loading),
    ignored(C::Stop, A::Loading),
    ignored(C::F8, A::Loading),
    ignored(C::F12, A::Loading),
    runs(C::F10, A::Loading, A::Idle, READY), // called off: the status from before the load
    refused(C::Save, A::Loading, FILE_BUSY),
    refused(C::Load, A::Loading, FILE_BUSY),
    runs(C::Quit, A::Loading, A::Loading),

    ignored(C::Record, A::Saving),
    ignored(C::Play, A::Saving),
    ignored(C::Stop, A::Saving),
    ignored(C::F8, A::Saving),
    ignored(C::F12, A::Saving),
    ignored(C::F10, A::Saving),
    refused(C::Save, A::Saving, FILE_BUSY),
    refused(C::Load, A::Saving, FILE_BUSY),
    runs(C::Quit, A::Saving, A::Saving),
};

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
    case Activity::Recording:
        return {"⏹️ Arrêter (F8)", true, false, false, false};
    default:
        return {"🔴 Enregistrer (F8)", false, false, false, false};
    }
}

class CommandTableTest : public test::ControllerFixture, public ::testing::WithParamInterface<Cell> {
protected:
    Controls controls() const {
        return {record_button()->text().toStdString(), record_button()->isEnabled(), play_button()->isEnabled(),
                loop_indefinitely_checkbox()->isEnabled(), loop_entry()->isEnabled()};
    }

    // Brings the controller into `activity` the way the user does, and waits until its status
    // line has settled: a playback into a long wait, a load or a save held half done.
    void enter(Activity activity) {
        set_actions({Action::mouse_move(30.0, 1, 1)});
        m->set_load_file([this](const std::string& path, const FileProgress& p) { return held.load(path, p); });
        m->set_save_file(
            [this](const std::string& path, const ActionList& a, const FileProgress& p) { held.save(path, a, p); });
        switch (activity) {
        case Activity::Idle:
            break;
        case Activity::Recording:
            m->toggle_record();
            backend.move_through_newest_recording_hook(3, 4, monotonic_now());
            break;
        case Activity::Playing:
            m->start_playback();
            ASSERT_TRUE(process_events_until([&] { return status().starts_with("▶️ Lecture... (Boucle 1/1"); }));
            break;
        case Activity::Loading:
            dialogs.paths.push_back("/scripts/held.json");
            m->load_script();
            ASSERT_TRUE(process_events_until(
                [&] { return status() == "📂 Chargement de held.json... (F10 pour annuler) 50 %"; }));
            break;
        case Activity::Saving:
            dialogs.paths.push_back("/scripts/held.json");
            m->save_script();
            ASSERT_TRUE(process_events_until([&] { return status() == "💾 Sauvegarde de held.json... 50 %"; }));
            break;
        }
        ASSERT_EQ(m->activity(), activity);
        ASSERT_TRUE(dialogs.boxes.empty());
        dialogs.dialog_titles.clear();
    }

    void fire(Command command) {
        dialogs.paths.push_back("/scripts/table.json");
        switch (command) {
        case Command::Record:
            return m->toggle_record();
        case Command::Play:
            return m->start_playback();
        case Command::Stop:
            return m->_stop_playback_action();
        case Command::F8:
            return press_hotkey(HOTKEY_RECORD_TOGGLE);
        case Command::F12:
            return press_hotkey(HOTKEY_PLAY);
        case Command::F10:
            return press_hotkey(HOTKEY_STOP_PLAYBACK);
        case Command::Save:
            return m->save_script();
        case Command::Load:
            return m->load_script();
        case Command::Quit:
            return quit_from_the_menu();
        }
    }

    // Quitter, chosen while the event loop runs, ends it.
    void quit_from_the_menu() {
        QAction* quit = nullptr;
        for (QAction* action : widget<QMenu>("file_menu")->actions())
            if (action->text() == "Quitter")
                quit = action;
        ASSERT_NE(quit, nullptr);
        QTimer::singleShot(0, quit, &QAction::trigger);
        QTimer not_quit;
        not_quit.setSingleShot(true);
        QObject::connect(&not_quit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        not_quit.start(10000);
        EXPECT_EQ(QApplication::exec(), 0) << "Quitter did not end the event loop";
    }

    test::HeldFile held;
};

TEST_P(CommandTableTest, EachCommandInEachActivity) {
    const Cell& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(enter(c.activity));
    const std::string status_before = status();
    const Controls controls_before = controls();
    ASSERT_EQ(controls_before, controls_in(c.activity));

    ASSERT_NO_FATAL_FAILURE(fire(c.command));
    ASSERT_TRUE(process_events_until([&] { return m->activity() == c.after; })) << "still in the activity it was";

    switch (c.outcome) {
    case Outcome::Refuse:
        EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{std::string("warning|Avertissement|") + c.refusal}));
        break;
    case Outcome::Ignore:
    case Outcome::Run:
        EXPECT_EQ(dialogs.boxes, std::vector<std::string>{});
        break;
    }
    const bool asks_for_a_file =
        c.outcome == Outcome::Run && (c.command == Command::Save || c.command == Command::Load);
    EXPECT_EQ(dialogs.dialog_titles.size(), asks_for_a_file ? 1u : 0u);
    if (c.status)
        EXPECT_TRUE(status().starts_with(c.status)) << status();
    else
        EXPECT_EQ(status(), status_before);
    EXPECT_EQ(controls(), controls_in(c.after));
}

INSTANTIATE_TEST_SUITE_P(Cells, CommandTableTest, ::testing::ValuesIn(CELLS),
                         [](const ::testing::TestParamInfo<Cell>& info) {
                             return std::string(COMMAND_NAMES[static_cast<int>(info.param.command)]) + "_in_" +
                                    ACTIVITY_NAMES[static_cast<int>(info.param.activity)];
                         });

} // namespace
} // namespace mirvane
