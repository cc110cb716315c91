// A private headless GNOME session for tests: a D-Bus session bus, PipeWire, WirePlumber and Mutter
// (with its Xwayland) of its own, in a runtime folder of its own, with virtual monitors (one of
// 1280 x 720 unless told). Nothing of the user's session is used or touched.
//
// Headless, the seat has no keyboard or pointer until a remote desktop session first uses its own,
// and clients only bind them once they exist: the session holds one open from the start, its
// keyboard and pointer used once, as the user's real keyboard and mouse, which the tests also
// type and point with.
#pragma once

#include "e2e/processes.h"
#include "platform/gnome/mutter_remote_desktop.h"

#include <memory>
#include <string>
#include <vector>

namespace mirvane::test {

// The remote desktop sessions that Mutter has open, or -1 when it cannot be asked.
int open_remote_desktop_sessions();
// The screen cast sessions that Mutter has open (each remote desktop session has one), or -1.
int open_screen_cast_sessions();

class PrivateGnomeSession {
public:
    // The programs that the session needs and this machine lacks, or "" when it has them all.
    static std::string missing_programs();

    // Starts everything under `folder` (which exists), and points this process's D-Bus, Wayland and
    // X environment at the session (for the code under test that runs in the test itself).
    // Throws std::runtime_error, with Mutter's log, when the session does not come up.
    // `monitors`: the virtual monitors' sizes ("1280x720"), laid out left to right.
    explicit PrivateGnomeSession(const std::string& folder, const std::vector<std::string>& monitors = {"1280x720"});
    ~PrivateGnomeSession();
    PrivateGnomeSession(const PrivateGnomeSession&) = delete;
    PrivateGnomeSession& operator=(const PrivateGnomeSession&) = delete;

    // For processes started in the session ("NAME=value" entries).
    const e2e::Environment& environment() const { return environment_; }
    // Xwayland's display (":N").
    const std::string& x_display() const { return x_display_; }
    // The stand-in for the user's keyboard and mouse.
    MutterRemoteDesktop& devices() { return *devices_; }
    // Mutter's output so far.
    std::string log() const;
    // Mutter's process.
    pid_t mutter_pid() const { return mutter_pid_; }
    // The session bus's dbus-daemon.
    pid_t bus_pid() const { return processes_.front()->pid(); }
    // PipeWire's process.
    pid_t pipewire_pid() const { return pipewire_->pid(); }
    // Ends PipeWire at once (SIGKILL), as a crash would: Mutter's screen casts end with it.
    void kill_pipewire();
    // Lays out the monitors `connectors` ("Meta-0", "Meta-1"... in the order of the constructor's
    // sizes) left to right, each in its own mode, and turns the others off, as the Displays
    // settings do: a monitor is plugged in or unplugged. The stand-in devices are opened again for
    // the new layout (their screen casts follow the old one), which puts the pointer at (640, 360).
    void arrange_monitors(const std::vector<std::string>& connectors);

private:
    // The stand-in devices, used once, with the pointer at (640, 360).
    void open_devices();

    std::string folder_;
    e2e::Environment environment_;
    std::string x_display_;
    pid_t mutter_pid_ = -1;
    e2e::ChildProcess* pipewire_ = nullptr;                     // one of processes_
    std::vector<std::unique_ptr<e2e::ChildProcess>> processes_; // started in order, stopped in reverse
    std::unique_ptr<MutterRemoteDesktop> devices_;
};

} // namespace mirvane::test
