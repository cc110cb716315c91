#include "support/controller_fixture.h"
#include "support/held_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace mirvane {
namespace {

namespace fs = std::filesystem;
using ScriptCommandsTest = test::ControllerFixture;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "mirvane-test-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ScriptCommandsTest, NothingToSaveOpensNoDialog) {
    m->save_script();
    ASSERT_TRUE(wait_for_script_file());
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{"info|Info|Rien à sauvegarder."}));
    EXPECT_TRUE(dialogs.dialog_titles.empty());
}

TEST_F(ScriptCommandsTest, CancelledDialogsChangeNothing) {
    set_actions({Action::mouse_move(0.5, 1, 2)});
    m->save_script();
    ASSERT_TRUE(wait_for_script_file());
    m->load_script();
    ASSERT_TRUE(wait_for_script_file());
    EXPECT_EQ(dialogs.dialog_titles,
              (std::vector<std::string>{"Sauvegarder le script Mirvane", "Charger un script Mirvane"}));
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(m->recorded_actions()->size(), 1u);
    EXPECT_EQ(status(), "Prêt. (F8: Rec/Stop, F12: Play, F10: Stop Play)");
}

TEST_F(ScriptCommandsTest, SaveThenLoadGivesTheSameRecordsAndResetsTheRepeatControls) {
    TempDir dir;
    set_actions({Action::mouse_move(1.25, 640, 360), Action::key(true, 0.5, Key::of_char(U'a'))});
    dialogs.paths.push_back(dir.file("macro.json"));
    m->save_script();
    ASSERT_TRUE(wait_for_script_file());
    EXPECT_EQ(status(), "Script sauvegardé : macro.json");
    EXPECT_EQ(read_all(dir.file("macro.json")),
              "[\n    {\n        \"delay\": 1.25,\n        \"type\": \"mouse_move\",\n"
              "        \"x\": 640,\n        \"y\": 360\n    },\n    {\n"
              "        \"delay\": 0.5,\n        \"type\": \"key_press\",\n"
              "        \"key\": \"a\"\n    }\n]");

    set_actions({});
    m->set_loop_var("12");
    loop_indefinitely_checkbox()->click();
    dialogs.paths.push_back(dir.file("macro.json"));
    m->load_script();
    ASSERT_TRUE(wait_for_script_file());
    EXPECT_EQ(status(), "Script chargé : 2 actions.");
    EXPECT_EQ(m->loop_var(), "1");
    EXPECT_FALSE(m->loop_indefinitely_var());
    EXPECT_TRUE(loop_entry()->isEnabled());
    auto loaded = m->recorded_actions();
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_EQ((*loaded)[1].to_object(), (Object{{"delay", 0.5}, {"type", "key_press"}, {"key", "a"}}));
}

TEST_F(ScriptCommandsTest, FailedLoadKeepsTheRecordingAndSaysWhy) {
    TempDir dir;
    std::ofstream(dir.file("bad.json")) << "ceci n'est pas du JSON";
    set_actions({Action::mouse_move(0.5, 1, 2)});
    m->set_loop_var("4");
    dialogs.paths.push_back(dir.file("bad.json"));
    dialogs.paths.push_back(dir.file("missing.json"));
    m->load_script();
    ASSERT_TRUE(wait_for_script_file());
    m->load_script();
    ASSERT_TRUE(wait_for_script_file());
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    for (const std::string& box : dialogs.boxes)
        EXPECT_EQ(box.rfind("error|Erreur de Chargement|Impossible de charger : ", 0), 0u) << box;
    EXPECT_EQ(m->recorded_actions()->size(), 1u);
    EXPECT_EQ(m->loop_var(), "4");
    EXPECT_EQ(status(), "Prêt. (F8: Rec/Stop, F12: Play, F10: Stop Play)");
}

TEST_F(ScriptCommandsTest, LoadedEmptyScriptHasNothingToPlayOrSave) {
    TempDir dir;
    std::ofstream(dir.file("empty.json")) << "[]";
    dialogs.paths.push_back(dir.file("empty.json"));
    m->load_script();
    ASSERT_TRUE(wait_for_script_file());
    EXPECT_EQ(status(), "Script chargé : 0 actions.");
    m->start_playback();
    m->save_script();
    ASSERT_TRUE(wait_for_script_file());
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{"info|Info|Aucune action enregistrée à lire.",
                                                       "info|Info|Rien à sauvegarder."}));
}

TEST_F(ScriptCommandsTest, SaveWhileRecordingWritesWhatWasCapturedAndRecordingGoesOn) {
    TempDir dir;
    m->toggle_record();
    static_cast<test::FakeHook*>(m->recording_listener())->pointer.on_move(3, 4, monotonic_now());
    dialogs.paths.push_back(dir.file("partial.json"));
    m->save_script();
    ASSERT_TRUE(wait_for_script_file());
    EXPECT_TRUE(m->is_recording());
    EXPECT_NE(read_all(dir.file("partial.json")).find("\"x\": 3"), std::string::npos);
    m->load_script();
    ASSERT_TRUE(wait_for_script_file());
    EXPECT_EQ(dialogs.boxes.back(), "warning|Avertissement|Arrêtez l'activité en cours avant de charger.");
}

// F12 or F8 pressed while the open dialog is up runs at once; the load must not then replace the
// list that the new playback or recording is using.
TEST_F(ScriptCommandsTest, LoadIsRefusedWhenAPlaybackOrRecordingStartedDuringTheDialog) {
    TempDir dir;
    std::ofstream(dir.file("other.json")) << "[]";
    set_actions({Action::mouse_move(0.3, 1, 2)});
    for (bool playback : {true, false}) {
        dialogs.boxes.clear();
        dialogs.paths.push_back(dir.file("other.json"));
        dialogs.while_open = [&] { playback ? m->start_playback() : m->start_recording(); };
        m->load_script();
        ASSERT_TRUE(wait_for_script_file());
        EXPECT_EQ(dialogs.boxes,
                  (std::vector<std::string>{"warning|Avertissement|Arrêtez l'activité en cours avant de charger."}));
        EXPECT_EQ(m->recorded_actions()->size(), playback ? 1u : 0u);
        if (playback) {
            m->_stop_playback_action();
            ASSERT_TRUE(wait_until_idle());
        } else {
            EXPECT_TRUE(m->is_recording());
            m->stop_recording();
            set_actions({Action::mouse_move(0.3, 1, 2)});
        }
    }
}

TEST_F(ScriptCommandsTest, FailedSaveSaysWhyAndKeepsTheList) {
    TempDir dir;
    set_actions({Action::mouse_move(0.5, 1, 2)});
    dialogs.paths.push_back(dir.file("no-such-folder/macro.json"));
    m->save_script();
    ASSERT_TRUE(wait_for_script_file());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].rfind("error|Erreur de Sauvegarde|Impossible de sauvegarder : ", 0), 0u);
    EXPECT_EQ(m->recorded_actions()->size(), 1u);
}

TEST_F(ScriptCommandsTest, LongLoadShowsItsProgressHoldsTheControlsAndF10CallsItOff) {
    test::HeldFile load;
    m->set_load_file([&](const std::string& path, const FileProgress& progress) { return load.load(path, progress); });
    set_actions({Action::mouse_move(0.5, 1, 2)});
    dialogs.paths.push_back("/scripts/big.json");
    m->load_script();
    // The command has returned with the file still being read: the window keeps turning.
    ASSERT_TRUE(
        test::process_events_until([&] { return status() == "📂 Chargement de big.json... (F10 pour annuler) 50 %"; }));
    expect_controls(false, false, false, false);
    press_hotkey(HOTKEY_PLAY);
    press_hotkey(HOTKEY_RECORD_TOGGLE);
    m->load_script();
    EXPECT_FALSE(m->is_playing());
    EXPECT_FALSE(m->is_recording());
    EXPECT_EQ(dialogs.boxes,
              (std::vector<std::string>{
                  "warning|Avertissement|Un chargement ou une sauvegarde de script est déjà en cours."}));

    press_hotkey(HOTKEY_STOP_PLAYBACK);
    ASSERT_TRUE(wait_for_script_file());
    EXPECT_EQ(status(), "Prêt. (F8: Rec/Stop, F12: Play, F10: Stop Play)");
    EXPECT_EQ(m->recorded_actions()->size(), 1u);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    expect_controls(true, true, true, true);
}

TEST_F(ScriptCommandsTest, LongLoadReplacesTheListOnlyOnceTheWholeFileIsRead) {
    test::HeldFile load;
    m->set_load_file([&](const std::string& path, const FileProgress& progress) { return load.load(path, progress); });
    set_actions({Action::mouse_move(0.5, 1, 2)});
    m->set_loop_var("3");
    dialogs.paths.push_back("/scripts/big.json");
    m->load_script();
    ASSERT_TRUE(test::process_events_until([&] { return status().find("50 %") != std::string::npos; }));
    EXPECT_EQ(m->recorded_actions()->size(), 1u);
    load.finish = true;
    ASSERT_TRUE(wait_for_script_file());
    EXPECT_EQ(status(), "Script chargé : 2 actions.");
    EXPECT_EQ(m->recorded_actions()->size(), 2u);
    EXPECT_EQ(m->loop_var(), "1");
    expect_controls(true, true, true, true);
}

// Tearing the controller down during a load waits for the worker, which the tear-down calls off.
TEST_F(ScriptCommandsTest, TearingDownDuringALoadCallsItOffAndWaitsForIt) {
    test::HeldFile load;
    m->set_load_file([&](const std::string& path, const FileProgress& progress) { return load.load(path, progress); });
    dialogs.paths.push_back("/scripts/big.json");
    m->load_script();
    ASSERT_TRUE(m->script_file_busy());
    m.reset();
}

} // namespace
} // namespace mirvane
