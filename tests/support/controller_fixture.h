// A controller on an offscreen window with fake hooks, synthesizer and dialogs.
#pragma once

#include "app/mirvane.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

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

protected:
    void SetUp() override { m = std::make_unique<Mirvane>(root, backend, dialogs); }
    // A run still going is the controller's to stop and wait for.
    void TearDown() override { m.reset(); }

    std::string status() const { return status_label()->text().toStdString(); }

    void set_actions(std::initializer_list<Action> actions) { m->set_recorded_actions(ActionList(actions)); }

    // The hook that the hotkey thread created: the keyboard hook made on a thread other than the
    // test's own (the recording's hooks are made on the UI thread).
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

    // Taps a hotkey (down, then up) as the global hook reports it, then lets the posted command run.
    void press_hotkey(SpecialKey key) {
        FakeHook* hook = hotkey_hook();
        ASSERT_NE(hook, nullptr);
        hook->keyboard.on_key_press(Key::of(key), 0.0);
        hook->keyboard.on_key_release(Key::of(key), 0.0);
        QCoreApplication::processEvents();
    }

    void expect_controls(bool record, bool play, bool checkbox, bool entry) {
        EXPECT_EQ(record_button()->isEnabled(), record);
        EXPECT_EQ(play_button()->isEnabled(), play);
        EXPECT_EQ(loop_indefinitely_checkbox()->isEnabled(), checkbox);
        EXPECT_EQ(loop_entry()->isEnabled(), entry);
    }

    // A script command reads or writes its file on a worker: lets its closing step run.
    bool wait_for_script_file(int timeout_ms = 10000) {
        return process_events_until([&] { return !m->script_file_busy(); }, timeout_ms);
    }

    bool wait_until_idle(int timeout_ms = 10000) {
        return process_events_until([&] { return !m->is_playing(); }, timeout_ms);
    }

    QMainWindow root;
    FakeBackend backend;
    FakeDialogs dialogs;
    std::unique_ptr<Mirvane> m;
};

} // namespace mirvane::test
