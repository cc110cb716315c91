#include "e2e/processes.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mirvane::e2e {
namespace {

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Forks and execs; the child's output goes to `output_fd`, it dies with the test program.
pid_t spawn(const std::vector<std::string>& argv, const Environment& environment, int output_fd,
            const std::string& working_directory) {
    std::vector<char*> args = c_strings(argv), env = c_strings(environment);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(output_fd, 1);
        dup2(output_fd, 2);
        if (!working_directory.empty() && chdir(working_directory.c_str()) != 0)
            _exit(126);
        execvpe(args[0], args.data(), env.data());
        _exit(127);
    }
    return pid;
}

// Waits for `pid` up to `timeout`; true with its status when it ended.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds timeout, int& status) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void kill_and_reap(pid_t pid) {
    int status = 0;
    kill(pid, SIGTERM);
    if (!wait_for_exit(pid, std::chrono::seconds(1), status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& environment,
                           const std::string& output_path, const std::string& working_directory) {
    int fd = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + output_path);
    pid_ = spawn(argv, environment, fd, working_directory);
    close(fd);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_)
        kill_and_reap(pid_);
}

bool ChildProcess::running() {
    if (reaped_)
        return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_)
        reaped_ = true;
    return !reaped_;
}

void ChildProcess::send_signal(int signal_number) {
    if (running())
        kill(pid_, signal_number);
}

std::optional<int> ChildProcess::wait_for_end(std::chrono::milliseconds timeout) {
    if (!reaped_ && wait_for_exit(pid_, timeout, status_))
        reaped_ = true;
    if (!reaped_)
        return std::nullopt;
    return status_;
}

bool run_program(const std::vector<std::string>& argv, const Environment& environment,
                 std::chrono::milliseconds timeout, std::string* output) {
    std::optional<int> status = run_to_end(argv, environment, timeout, output);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::optional<int> run_to_end(const std::vector<std::string>& argv, const Environment& environment,
                              std::chrono::milliseconds timeout, std::string* output) {
    char path[] = "/tmp/mirvane-e2e-run-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return std::nullopt;
    unlink(path);
    pid_t pid = spawn(argv, environment, fd, {});
    int status = 0;
    bool ended = wait_for_exit(pid, timeout, status);
    if (!ended)
        kill_and_reap(pid);
    if (output != nullptr) {
        output->clear();
        lseek(fd, 0, SEEK_SET);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            output->append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (!ended)
        return std::nullopt;
    return status;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ResumedAtEnd::~ResumedAtEnd() {
    kill(pid, SIGCONT);
}

} // namespace mirvane::e2e
