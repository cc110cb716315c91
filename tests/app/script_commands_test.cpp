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
    choose("Sauvegarder Script...");
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{"info|Info|Rien à sauvegarder."}));
    EXPECT_TRUE(dialogs.dialog_titles.empty());
}

TEST_F(ScriptCommandsTest, CancelledDialogsChangeNothing) {
    set_actions({Action::mouse_move(0.5, 1, 2)});
    choose("Sauvegarder Script...");
    choose("Charger Script...");
    EXPECT_EQ(dialogs.dialog_titles,
              (std::vector<std::string>{"Sauvegarder le script Mirvane", "Charger un script Mirvane"}));
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(status(), "Script chargé : 1 actions.");
    expect_controls(true, true, true, true);
    EXPECT_EQ(recorded().size(), 1u);
}

TEST_F(ScriptCommandsTest, SaveThenLoadGivesTheSameRecordsAndResetsTheRepeatControls) {
    TempDir dir;
    set_actions({Action::mouse_move(1.25, 640, 360), Action::key(true, 0.5, Key::of_char(U'a'))});
    dialogs.paths.push_back(dir.file("macro.json"));
    choose("Sauvegarder Script...");
    ASSERT_TRUE(test::process_events_until([&] { return status() == "Script sauvegardé : macro.json"; }));
    EXPECT_EQ(read_all(dir.file("macro.json")),
              "[\n    {\n        \"delay\": 1.25,\n        \"type\": \"mouse_move\",\n"
              "        \"x\": 640,\n        \"y\": 360\n    },\n    {\n"
              "        \"delay\": 0.5,\n        \"type\": \"key_press\",\n"
              "        \"key\": \"a\"\n    }\n]");

    set_actions({});
    type_repeat_count("12");
    loop_indefinitely_checkbox()->click();
    dialogs.paths.push_back(dir.file("macro.json"));
    choose("Charger Script...");
    ASSERT_TRUE(test::process_events_until([&] { return status() == "Script chargé : 2 actions."; }));
    EXPECT_EQ(repeat_count(), "1");
    EXPECT_FALSE(loop_indefinitely_checkbox()->isChecked());
    EXPECT_TRUE(loop_entry()->isEnabled());
    ActionList loaded = recorded();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1].to_object(), (Object{{"delay", 0.5}, {"type", "key_press"}, {"key", "a"}}));
}

TEST_F(ScriptCommandsTest, FailedLoadKeepsTheRecordingAndSaysWhy) {
    TempDir dir;
    std::ofstream(dir.file("bad.json")) << "ceci n'est pas du JSON";
    set_actions({Action::mouse_move(0.5, 1, 2)});
    type_repeat_count("4");
    dialogs.paths.push_back(dir.file("bad.json"));
    dialogs.paths.push_back(dir.file("missing.json"));
    for (std::size_t load = 1; load <= 2; ++load) {
        choose("Charger Script...");
        ASSERT_TRUE(test::process_events_until([&] { return dialogs.boxes.size() == load && idle(); }));
    }
    for (const std::string& box : dialogs.boxes)
        EXPECT_EQ(box.rfind("error|Erreur de Chargement|Impossible de charger : ", 0), 0u) << box;
    EXPECT_EQ(repeat_count(), "4");
    EXPECT_EQ(status(), "Script chargé : 1 actions.");
    EXPECT_EQ(recorded().size(), 1u);
}

TEST_F(ScriptCommandsTest, LoadedEmptyScriptHasNothingToPlayOrSave) {
    TempDir dir;
    std::ofstream(dir.file("empty.json")) << "[]";
    dialogs.paths.push_back(dir.file("empty.json"));
    choose("Charger Script...");
    ASSERT_TRUE(test::process_events_until([&] { return status() == "Script chargé : 0 actions."; }));
    play_button()->click();
    choose("Sauvegarder Script...");
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{"info|Info|Aucune action enregistrée à lire.",
                                                       "info|Info|Rien à sauvegarder."}));
}

TEST_F(ScriptCommandsTest, SaveWhileRecordingWritesWhatWasCapturedAndRecordingGoesOn) {
    TempDir dir;
    click_record();
    recording_hook()->pointer.on_move(3, 4, monotonic_now());
    dialogs.paths.push_back(dir.file("partial.json"));
    choose("Sauvegarder Script...");
    ASSERT_TRUE(test::process_events_until([&] { return status() == "Script sauvegardé : partial.json"; }));
    EXPECT_TRUE(recording());
    EXPECT_NE(read_all(dir.file("partial.json")).find("\"x\": 3"), std::string::npos);
    choose("Charger Script...");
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
        dialogs.while_open = [&] { press_hotkey(playback ? HOTKEY_PLAY : HOTKEY_RECORD_TOGGLE); };
        choose("Charger Script...");
        dialogs.while_open = nullptr;
        EXPECT_EQ(dialogs.boxes,
                  (std::vector<std::string>{"warning|Avertissement|Arrêtez l'activité en cours avant de charger."}));
        if (playback) {
            EXPECT_TRUE(playing());
            press_hotkey(HOTKEY_STOP_PLAYBACK);
            ASSERT_TRUE(wait_until_idle());
            EXPECT_EQ(recorded().size(), 1u);
        } else {
            EXPECT_TRUE(recording());
            click_record();
            EXPECT_EQ(status(), "Prêt. 0 actions enregistrées.");
            set_actions({Action::mouse_move(0.3, 1, 2)});
        }
    }
}

TEST_F(ScriptCommandsTest, FailedSaveSaysWhyAndKeepsTheList) {
    TempDir dir;
    set_actions({Action::mouse_move(0.5, 1, 2)});
    dialogs.paths.push_back(dir.file("no-such-folder/macro.json"));
    choose("Sauvegarder Script...");
    ASSERT_TRUE(test::process_events_until([&] { return !dialogs.boxes.empty() && idle(); }));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].rfind("error|Erreur de Sauvegarde|Impossible de sauvegarder : ", 0), 0u);
    EXPECT_EQ(recorded().size(), 1u);
}

TEST_F(ScriptCommandsTest, LongLoadShowsItsProgressHoldsTheControlsAndF10CallsItOff) {
    test::HeldFile held;
    set_actions({Action::mouse_move(0.5, 1, 2)});
    load = [&](const std::string& path, const FileProgress& progress) { return held.load(path, progress); };
    dialogs.paths.push_back("/scripts/big.json");
    choose("Charger Script...");
    // The command has returned with the file still being read: the window keeps turning.
    ASSERT_TRUE(
        test::process_events_until([&] { return status() == "📂 Chargement de big.json... (F10 pour annuler) 50 %"; }));
    expect_controls(false, false, false, false);
    press_hotkey(HOTKEY_PLAY);
    press_hotkey(HOTKEY_RECORD_TOGGLE);
    choose("Charger Script...");
    EXPECT_FALSE(playing());
    EXPECT_FALSE(recording());
    EXPECT_EQ(dialogs.boxes,
              (std::vector<std::string>{
                  "warning|Avertissement|Un chargement ou une sauvegarde de script est déjà en cours."}));

    press_hotkey(HOTKEY_STOP_PLAYBACK);
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(status(), "Script chargé : 1 actions.");
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    expect_controls(true, true, true, true);
    load = load_script_file;
    EXPECT_EQ(recorded().size(), 1u);
}

TEST_F(ScriptCommandsTest, LongLoadReplacesTheListOnlyOnceTheWholeFileIsRead) {
    test::HeldFile held;
    set_actions({Action::mouse_move(0.5, 1, 2)});
    type_repeat_count("3");
    load = [&](const std::string& path, const FileProgress& progress) { return held.load(path, progress); };
    dialogs.paths.push_back("/scripts/big.json");
    choose("Charger Script...");
    ASSERT_TRUE(test::process_events_until([&] { return status().find("50 %") != std::string::npos; }));
    // Ctrl+S while the file is read is refused, so the list as it was cannot be looked at then;
    // what a half-done load changes shows in the repeat count, which it leaves alone.
    EXPECT_EQ(repeat_count(), "3");
    held.finish = true;
    ASSERT_TRUE(test::process_events_until([&] { return status() == "Script chargé : 2 actions."; }));
    EXPECT_EQ(repeat_count(), "1");
    expect_controls(true, true, true, true);
    EXPECT_EQ(recorded().size(), 2u);
}

// Tearing the controller down during a load waits for the worker, which the tear-down calls off.
TEST_F(ScriptCommandsTest, TearingDownDuringALoadCallsItOffAndWaitsForIt) {
    test::HeldFile held;
    load = [&](const std::string& path, const FileProgress& progress) { return held.load(path, progress); };
    dialogs.paths.push_back("/scripts/big.json");
    choose("Charger Script...");
    ASSERT_TRUE(test::process_events_until([&] { return status().find("50 %") != std::string::npos; }));
    m.reset();
}

} // namespace
} // namespace mirvane
