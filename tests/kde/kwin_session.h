// A private headless KDE Plasma session for tests: a D-Bus session bus and KWin (virtual outputs,
// with its Xwayland, started when a client first connects) of its own, in a runtime folder of its
// own. Nothing of the user's session is used or touched.
//
// Headless, the seat has no keyboard or pointer until an emulated input client binds its own, and
// clients only bind them once they exist: the session holds one connection to KWin's emulated
// input server open from the start, as the user's real keyboard and mouse, which the tests also
// type and point with.
#pragma once

#include "e2e/processes.h"
#include "platform/kde/kwin_eis.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mirvane::test {

class PrivateKwinSession {
public:
    // The programs that the session needs and this machine lacks, or "" when it has them all.
    static std::string missing_programs();

    // Starts everything under `folder` (which exists), and points this process's D-Bus, Wayland and
    // X environment at the session (for the code under test that runs in the test itself), with
    // XDG_CURRENT_DESKTOP=KDE. `outputs` virtual outputs of 1280 x 720, left to right. Throws
    // std::runtime_error, with KWin's log, when the session does not come up.
    explicit PrivateKwinSession(const std::string& folder, int outputs = 1);
    ~PrivateKwinSession();
    PrivateKwinSession(const PrivateKwinSession&) = delete;
    PrivateKwinSession& operator=(const PrivateKwinSession&) = delete;

    // For processes started in the session ("NAME=value" entries).
    const e2e::Environment& environment() const { return environment_; }
    // Where the stand-in mouse puts the pointer at the start, before any window exists: the middle
    // of the last output, where KWin then places the first window.
    std::pair<std::int32_t, std::int32_t> home() const { return {640 + 1280 * (outputs_ - 1), 360}; }
    // The stand-in for the user's keyboard and mouse.
    KwinEis& devices() { return *devices_; }
    // Asks KWin to end its emulated input connection number `cookie`, as it may on its own.
    void end_connection(int cookie);
    // Whether KWin has a script named `plugin` loaded, as its Scripting interface tells a
    // connection of the test's own.
    bool has_script(const std::string& plugin) const;
    // The session's bus daemon, which a test may hold (SIGSTOP) for a while.
    pid_t bus_pid() const { return processes_.front()->pid(); }
    // KWin's output so far.
    std::string log() const;
    // The emulated input clients that KWin has connected, as its log tells: the stand-in devices and
    // those of the code under test. (KWin 6.3 keeps a file or two open for every connection it
    // ever handed out, gone or not: its open files cannot tell.)
    int emulated_input_clients() const;

private:
    std::string folder_;
    int outputs_;
    e2e::Environment environment_;
    std::vector<std::unique_ptr<e2e::ChildProcess>> processes_; // started in order, stopped in reverse
    std::unique_ptr<KwinEis> devices_;
};

} // namespace mirvane::test
