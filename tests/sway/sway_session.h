// A private headless sway session for tests: sway (headless outputs, with its Xwayland) in a
// runtime folder of its own, with the outputs and configuration of the tests' choosing. Nothing of
// the user's session is used or touched. sway refuses to run as root: under root (CI's chroot) it
// runs as the user nobody, which then owns the session's folders.
//
// Headless, the seat has no keyboard or pointer until a virtual device appears, and clients only
// bind them once they exist: the session holds its own virtual pointer and keyboard from the
// start, as the user's real keyboard and mouse, which the tests also point with.
#pragma once

#include "e2e/processes.h"
#include "platform/sway/wlr_virtual_input.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mirvane::test {

class PrivateSwaySession {
public:
    // The programs that the session needs and this machine lacks, or "" when it has them all.
    static std::string missing_programs();

    // Starts everything under `folder` (which exists), and points this process's Wayland and X
    // environment at the session (for the code under test that runs in the test itself), with
    // XDG_CURRENT_DESKTOP=sway. `outputs` headless outputs of 1280 x 720, left to right; the last
    // has the focus, where the first window opens. The stand-in keyboard has the XKB layouts
    // `layouts` ("us,ru": two groups), which Xwayland then takes. Throws std::runtime_error, with
    // sway's log, when the session does not come up.
    explicit PrivateSwaySession(const std::string& folder, int outputs = 1, const std::string& layouts = "us");
    ~PrivateSwaySession();
    PrivateSwaySession(const PrivateSwaySession&) = delete;
    PrivateSwaySession& operator=(const PrivateSwaySession&) = delete;

    // For processes started in the session ("NAME=value" entries).
    const e2e::Environment& environment() const { return environment_; }
    // Where the stand-in mouse puts the pointer at the start: the middle of the last output.
    std::pair<std::int32_t, std::int32_t> home() const { return {640 + 1280 * (outputs_ - 1), 360}; }
    // The stand-in for the user's keyboard and mouse.
    WlrVirtualInput& devices() { return *devices_; }
    // Runs a sway command (swaymsg) on the focused window or the session; true when sway did it.
    bool command(const std::string& command) const;
    // sway's output so far.
    std::string log() const;
    // sway's process, which a test may stop (SIGSTOP) for a while.
    pid_t pid() const;

private:
    std::string folder_;
    int outputs_;
    e2e::Environment environment_;
    std::vector<std::unique_ptr<e2e::ChildProcess>> processes_; // started in order, stopped in reverse
    std::unique_ptr<WlrVirtualInput> devices_;
};

} // namespace mirvane::test
