#include "test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mirvane::test {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
        if (entry.is_directory(ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string in_child(const std::function<std::string()>& body) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::string message = body();
        ssize_t written = ::write(pipe_ends[1], message.data(), message.size());
        ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return message;
}

bool limit_address_space(std::size_t extra) {
    std::size_t pages = 0;
    if (std::FILE* status = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(status, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(status);
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + extra;
    return pages > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
}

std::string fixture_path(const std::string& name) {
    return std::string(MIRVANE_TEST_DATA) + "/" + name;
}

std::string fixture(const std::string& name) {
    return read_file(fixture_path(name));
}

namespace {

// The requests: an operation's name, the size of its text in bytes and the text, on standard input;
// the answers: "ok" or "error", a size and the text, on standard output.
const char* const ORACLE_PROGRAM = R"(import io, json, sys
source, sink = sys.stdin.buffer, sys.stdout.buffer
while True:
    op = source.readline().strip()
    if not op:
        break
    data = source.read(int(source.readline()))
    try:
        if op == b'rewrite':
            answer = json.dumps(json.load(io.TextIOWrapper(io.BytesIO(data), encoding='utf-8')), indent=4)
        elif op == b'hex-doubles':
            answer = json.dumps([float.fromhex(line) for line in data.decode().split()], indent=4)
        else:
            raise ValueError('unknown request %r' % op)
        status = b'ok'
    except Exception as e:
        answer, status = repr(e), b'error'
    reply = answer.encode('utf-8')
    sink.write(status + b'\n' + str(len(reply)).encode() + b'\n' + reply)
    sink.flush()
)";

class PythonOracle {
public:
    PythonOracle() {
        std::signal(SIGPIPE, SIG_IGN); // a python3 that has gone fails the test, not the program
        int to_child[2], from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        char python[] = "python3", dash_c[] = "-c";
        std::string program = ORACLE_PROGRAM;
        char* argv[] = {python, dash_c, program.data(), nullptr};
        if (::posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        to_ = ::fdopen(to_child[1], "w");
        from_ = ::fdopen(from_child[0], "r");
    }
    ~PythonOracle() {
        if (to_)
            std::fclose(to_); // end of input: python3 ends
        if (from_)
            std::fclose(from_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    PythonOracle(const PythonOracle&) = delete;
    PythonOracle& operator=(const PythonOracle&) = delete;

    std::string ask(const std::string& op, const std::string& text) {
        if (pid_ <= 0 || !to_ || !from_) {
            ADD_FAILURE() << "cannot start python3";
            return {};
        }
        std::fprintf(to_, "%s\n%zu\n", op.c_str(), text.size());
        std::fwrite(text.data(), 1, text.size(), to_);
        std::fflush(to_);
        char status[16] = {}, size[32] = {};
        if (!std::fgets(status, sizeof status, from_) || !std::fgets(size, sizeof size, from_)) {
            ADD_FAILURE() << "python3 ended";
            return {};
        }
        std::string answer(std::strtoul(size, nullptr, 10), '\0');
        if (std::fread(answer.data(), 1, answer.size(), from_) != answer.size())
            ADD_FAILURE() << "python3 ended";
        if (std::string(status) != "ok\n")
            ADD_FAILURE() << "python3 refused the request: " << answer;
        return answer;
    }

private:
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

PythonOracle& oracle() {
    static PythonOracle the_oracle;
    return the_oracle;
}

} // namespace

std::string python_rewrite(const std::string& text) {
    return oracle().ask("rewrite", text);
}

std::string python_dump_hex_doubles(const std::string& hex_lines) {
    return oracle().ask("hex-doubles", hex_lines);
}

} // namespace mirvane::test
