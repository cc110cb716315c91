// Child processes for the end-to-end tests: the program under test, the X client and xdotool, each
// started with an environment of the test's making (never the test's own $DISPLAY), and every wait
// bounded.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace mirvane::e2e {

using Environment = std::vector<std::string>; // "NAME=value" entries

// A process that runs until the object goes away: then SIGTERM, and SIGKILL after a second. It is
// also killed if the test program dies. Its standard output and error go to `output_path`.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const Environment& environment, const std::string& output_path,
                 const std::string& working_directory = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False once the process has ended.
    bool running();
    pid_t pid() const { return pid_; }
    // Sends `signal_number` to the process, if it has not ended.
    void send_signal(int signal_number);
    // Waits up to `timeout` for the process to end; its wait status (waitpid's) if it did.
    std::optional<int> wait_for_end(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0; // once reaped
};

// A process that a test stops (SIGSTOP) goes on (SIGCONT) however the test ends.
struct ResumedAtEnd {
    pid_t pid;
    ~ResumedAtEnd();
};

// Runs a program to its end with this environment; true when it exits with status 0 within
// `timeout` (otherwise it is killed). Its standard output and error are returned in `output`.
bool run_program(const std::vector<std::string>& argv, const Environment& environment,
                 std::chrono::milliseconds timeout, std::string* output = nullptr);
// The same, for a program whose failure is the point: its wait status (waitpid's), or nothing
// when it did not end within `timeout` and was killed.
std::optional<int> run_to_end(const std::vector<std::string>& argv, const Environment& environment,
                              std::chrono::milliseconds timeout, std::string* output = nullptr);

// Polls `condition` every 20 ms until it holds or `timeout` has passed; returns its last value.
template <class Condition> bool wait_until(Condition condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The whole content of a file, or "" when it cannot be read.
std::string read_file(const std::string& path);

} // namespace mirvane::e2e
