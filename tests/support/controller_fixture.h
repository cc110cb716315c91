// A controller on an offscreen window with fake hooks, synthesizer and dialogs.
#pragma once

#include "app/mirvane.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace mirvane::test {

// Makes sure the application exists before the fixture's widgets are built.
struct WithQtApp {
    WithQtApp() { qt_app(); }
};

class ControllerFixture : public ::testing::Test, private WithQtApp {
public:
    // The window's controls, found by their object names.
    template <class Widget> Widget* widget(const char* name) const {
        auto* found = root.findChild<Widget*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLabel* status_label() const { return widget<QLabel>("status_label"); }
    QPushButton* record_button() const { return widget<QPushButton>("record_button"); }
    QPushButton* play_button() const { return widget<QPushButton>("play_button"); }
    QLineEdit* loop_entry() const { return widget<QLineEdit>("loop_entry"); }
    QCheckBox* loop_indefinitely_checkbox() const { return widget<QCheckBox>("loop_indefinitely_checkbox"); }
    std::string status() const { return status_label()->text().toStdString(); }
    // A recording's hook is neither starting nor stopping.
    bool settled() const { return !status().starts_with("⏳"); }

    // A click on the Record button, and the start or the stop that it asks for.
    void click_record() {
        record_button()->click();
        EXPECT_TRUE(process_events_until([&] { return settled(); })) << status();
    }

protected:
    void SetUp() override { m = make_controller(); }
    // A run still going is the controller's to stop and wait for; a hook's start or stop held by
    // the test goes on first.
    void TearDown() override {
        backend.open_gates();
        m.reset();
    }

    // A controller whose script commands use the fixture's `load` and `save`.
    std::unique_ptr<Mirvane> make_controller() {
        ScriptFiles files{
            [this](const std::string& path, const FileProgress& progress) { return load(path, progress); },
            [this](const std::string& path, const ActionList& actions, const FileProgress& progress) {
                save(path, actions, progress);
            }};
        return std::make_unique<Mirvane>(root, backend, dialogs, std::move(files));
    }

    // What the controls show: a recording runs (the Record button stops it), a playback runs, or
    // the controller is idle (the only activity in which Play takes input).
    bool recording() const { return record_button()->text().toStdString() == "⏹️ Arrêter (F8)"; }
    bool playing() const { return status().starts_with("▶️ Lecture"); }
    bool idle() const { return play_button()->isEnabled(); }

    // Chooses the Fichier menu's entry `text`, as a click on it does.
    void choose(const char* text) {
        QAction* chosen = nullptr;
        for (QAction* action : widget<QMenu>("file_menu")->actions())
            if (action->text() == text)
                chosen = action;
        ASSERT_NE(chosen, nullptr) << text;
        chosen->trigger();
    }
    // Quitter, chosen while the event loop runs, ends it (within 10 s, or the test fails).
    void quit_from_the_menu() {
        QTimer::singleShot(0, &root, [this] { choose("Quitter"); });
        QTimer not_quit;
        not_quit.setSingleShot(true);
        QObject::connect(&not_quit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        not_quit.start(10000);
        EXPECT_EQ(QApplication::exec(), 0) << "Quitter did not end the event loop";
    }
    void type_repeat_count(const std::string& text) { loop_entry()->setText(QString::fromStdString(text)); }
    std::string repeat_count() const { return loop_entry()->text().toStdString(); }

    // Makes `actions` the current script, as loading a file that holds them does.
    void set_actions(ActionList actions) {
        auto real = load;
        load = [actions](const std::string&, const FileProgress&) { return actions; };
        dialogs.paths.push_back("/scripts/given.json");
        choose("Charger Script...");
        EXPECT_TRUE(process_events_until(
            [&] { return status() == "Script chargé : " + std::to_string(actions.size()) + " actions."; }));
        load = real;
        dialogs.dialog_titles.clear();
    }
    void set_actions(std::initializer_list<Action> actions) { set_actions(ActionList(actions)); }

    // The current recording or script, as a save writes it; a save shows its status line. An
    // empty one has nothing to save, and the box that says so is taken off `dialogs.boxes`.
    ActionList recorded() {
        std::mutex mutex;
        std::optional<ActionList> written;
        auto real = save;
        save = [&](const std::string&, const ActionList& actions, const FileProgress&) {
            std::lock_guard lock(mutex);
            written = actions;
        };
        dialogs.paths.push_back("/scripts/recorded.json");
        const std::size_t boxes = dialogs.boxes.size();
        choose("Sauvegarder Script...");
        if (dialogs.boxes.size() == boxes + 1 && dialogs.boxes.back() == "info|Info|Rien à sauvegarder.") {
            dialogs.boxes.pop_back();
            dialogs.paths.pop_back();
            save = real;
            return {};
        }
        EXPECT_TRUE(process_events_until([&] { return status() == "Script sauvegardé : recorded.json"; }));
        save = real;
        dialogs.dialog_titles.clear();
        std::lock_guard lock(mutex);
        return written.value_or(ActionList{});
    }

    // The newest recording hook still alive, or null.
    FakeHook* recording_hook() {
        std::lock_guard lock(backend.mutex);
        return backend.recording_hooks.empty() ? nullptr : backend.recording_hooks.back();
    }

    // The hook that the hotkey thread created: the keyboard hook made on a thread other than the
    // test's own.
    FakeHook* hotkey_hook() {
        FakeHook* found = nullptr;
        process_events_until([&] {
            std::lock_guard lock(backend.mutex);
            for (FakeHook* h : backend.keyboard_hooks)
                if (h->started && h->created_on != std::this_thread::get_id())
                    found = h;
            return found != nullptr;
        });
        return found;
    }

    // Taps a hotkey (down, then up) as the global hook reports it, then lets the posted command
    // run, and with `settle` a recording's start or stop that it asks for.
    void press_hotkey(SpecialKey key, bool settle = true) {
        FakeHook* hook = hotkey_hook();
        ASSERT_NE(hook, nullptr);
        hook->keyboard.on_key_press(Key::of(key), 0.0);
        hook->keyboard.on_key_release(Key::of(key), 0.0);
        QCoreApplication::processEvents();
        if (settle) {
            EXPECT_TRUE(process_events_until([&] { return settled(); })) << status();
        }
    }

    void expect_controls(bool record, bool play, bool checkbox, bool entry) {
        EXPECT_EQ(record_button()->isEnabled(), record);
        EXPECT_EQ(play_button()->isEnabled(), play);
        EXPECT_EQ(loop_indefinitely_checkbox()->isEnabled(), checkbox);
        EXPECT_EQ(loop_entry()->isEnabled(), entry);
    }

    bool wait_until_idle(int timeout_ms = 10000) {
        return process_events_until([&] { return idle(); }, timeout_ms);
    }

    // The file layer of the controller's script commands, on the script file worker: the real one
    // unless a test replaces it.
    std::function<ActionList(const std::string&, const FileProgress&)> load = load_script_file;
    std::function<void(const std::string&, const ActionList&, const FileProgress&)> save = save_script_file;
    QMainWindow root;
    FakeBackend backend;
    FakeDialogs dialogs;
    std::unique_ptr<Mirvane> m;
};

} // namespace mirvane::test
