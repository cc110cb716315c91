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

#include <gtest/gtest.h>

namespace mirvane::test {

// Makes sure the application exists before the fixture's widgets are built.
struct WithQtApp {
    WithQtApp() { qt_app(); }
};

class ControllerFixture : public ::testing::Test, private WithQtApp {
protected:
    void SetUp() override { m = std::make_unique<Mirvane>(root, backend, dialogs); }
    void TearDown() override {
        // A run still going must end before the controller goes.
        if (m->is_playing) {
            m->_stop_playback_action();
            EXPECT_TRUE(process_events_until([&] { return !m->is_playing; }));
        }
        m.reset();
    }

    std::string status() const { return m->status_label->text().toStdString(); }

    void set_actions(std::initializer_list<Action> actions) {
        std::lock_guard lock(m->recorder.actions_lock);
        m->recorder.recorded_actions.assign(actions.begin(), actions.end());
    }

    // The hook that the hotkey thread created: the keyboard hook that observes presses only.
    FakeHook* hotkey_hook() {
        FakeHook* found = nullptr;
        process_events_until([&] {
            std::lock_guard lock(backend.mutex);
            for (FakeHook* h : backend.keyboard_hooks)
                if (h->started && !h->keyboard.on_key_release)
                    found = h;
            return found != nullptr;
        });
        return found;
    }

    // Presses a hotkey as the global hook reports it, then lets the posted command run.
    void press_hotkey(SpecialKey key) {
        FakeHook* hook = hotkey_hook();
        ASSERT_NE(hook, nullptr);
        hook->keyboard.on_key_press(Key::of(key), 0.0);
        QCoreApplication::processEvents();
    }

    void expect_controls(bool record, bool play, bool checkbox, bool entry) {
        EXPECT_EQ(m->record_button->isEnabled(), record);
        EXPECT_EQ(m->play_button->isEnabled(), play);
        EXPECT_EQ(m->loop_indefinitely_checkbox->isEnabled(), checkbox);
        EXPECT_EQ(m->loop_entry->isEnabled(), entry);
    }

    bool wait_until_idle(int timeout_ms = 10000) {
        return process_events_until([&] { return !m->is_playing; }, timeout_ms);
    }

    QMainWindow root;
    FakeBackend backend;
    FakeDialogs dialogs;
    std::unique_ptr<Mirvane> m;
};

} // namespace mirvane::test
