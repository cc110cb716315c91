// A private X server for tests and benchmarks that talk to X: they never use the user's display.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace mirvane::test {

class PrivateXvfb {
public:
    // Starts Xvfb on a display number of its own choosing (-displayfd), -noreset, no TCP, with
    // `extra_arguments` after those ("-extension", "RECORD" to leave RECORD out, say).
    // Throws std::runtime_error when the server cannot be started.
    explicit PrivateXvfb(const std::string& screen = "1280x1024x24",
                         const std::vector<std::string>& extra_arguments = {});
    ~PrivateXvfb();
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    // ":N", to pass explicitly to XOpenDisplay and friends; $DISPLAY is never read or set.
    const std::string& display_name() const { return display_name_; }
    // The server's process.
    pid_t pid() const { return pid_; }
    // Kills the server at once (SIGKILL), as a crash or a dropped session would end it, and waits
    // for it to be gone. Close the test's own connections first: Xlib ends a process whose
    // connection breaks.
    void kill_server();

private:
    pid_t pid_ = -1;
    std::string display_name_;
};

// One server shared by the whole test program, started on first use and stopped at exit.
PrivateXvfb& shared_xvfb();

} // namespace mirvane::test
