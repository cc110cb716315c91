// The end-to-end fixture: a private Xvfb, the test's X client and the real program, driven with
// xdotool as a user would. Each test gets a server, a client and a program of its own; every wait
// is bounded, and everything started is stopped in TearDown.
//
// Mirvane's window has no window manager to place it: it sits at the top-left corner, about
// 350 x 290. The client's window is kept well clear of it, and so is the pointer, since the
// controls' colours change under it.
#pragma once

#include "e2e/client_log.h"
#include "e2e/processes.h"
#include "e2e/x_probe.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace mirvane::e2e {

using namespace std::chrono_literals;

inline constexpr std::uint32_t BG_COLOR = 0x2E2E2E;
inline constexpr std::uint32_t BUTTON_BG = 0x3C3C3C;
inline constexpr std::uint32_t DISABLED_BUTTON_BG = 0x303030;
inline constexpr std::uint32_t DISABLED_ENTRY_BG = 0x252525;

// The test client's window, on the root window.
inline constexpr int CLIENT_X = 600, CLIENT_Y = 400, CLIENT_WIDTH = 400, CLIENT_HEIGHT = 300;

class E2eSession : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // What the program is started with after its own name: nothing, as a user starts it.
    virtual std::vector<std::string> program_arguments() const { return {}; }
    // Called in SetUp before the client and the program start, with the environment they get;
    // may change it, or skip the test (GTEST_SKIP) when what it needs is missing.
    virtual void prepare_environment(Environment&) {}

    _XDisplay* x() const { return x_->get(); }
    // A path in the test's own temporary folder.
    std::string temp_path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs xdotool with these arguments on the private server; a failure is reported, not fatal.
    bool xdotool(const std::vector<std::string>& arguments);
    // Gives `window` the keyboard focus and waits until it has it.
    bool focus(XWindowId window);

    // What the client has received so far.
    std::vector<ClientEvent> client_events() const;

    Screenshot mirvane_screenshot() const { return take_screenshot(x(), mirvane_window_); }
    // Recording or playing: a disabled button is drawn in DISABLED_BUTTON_BG. Idle: none is.
    bool controls_busy() const;
    bool wait_for_controls(bool busy, std::chrono::milliseconds timeout) const;
    // Recording, not just starting: the controls are held and the status line shows the 🔴 that
    // the starting one (⏳) has not. Idle, the red is the Record button's, with the controls free.
    bool recording_shown() const;
    bool wait_for_recording(std::chrono::milliseconds timeout) const;

    // Focuses Mirvane, presses `shortcut`, waits for the file dialog titled `title`, types `path`
    // and Return, and waits until the dialog has closed. Fails the test (fatally) on the way.
    void choose_file(const std::string& shortcut, const std::string& title, const std::string& path);

    // The program's process, and the environment it was started with.
    ChildProcess& mirvane() { return *mirvane_; }
    const Environment& environment() const { return environment_; }
    // Closes the test's own connection, then kills the private server; x() is unusable afterwards.
    void kill_x_server();

    XWindowId mirvane_window_ = 0;
    XWindowId client_window_ = 0;

private:
    std::string dir_;
    std::unique_ptr<test::PrivateXvfb> xvfb_;
    Environment environment_;
    std::unique_ptr<XConnection> x_;
    std::unique_ptr<ChildProcess> client_;
    std::unique_ptr<ChildProcess> mirvane_;
};

} // namespace mirvane::e2e
