// The way out: the registered steps run in order, a failing one does not stop the others, and the
// process ends with the status asked for, without running destructors.
#include "engine/exit_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace mirvane {
namespace {

TEST(ExitPath, StepsRunInOrderThenTheProcessEndsWithItsStatus) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const int out = ends[1];
        struct Noisy {
            int fd;
            ~Noisy() { (void)!::write(fd, "destructor;", 11); }
        } noisy{out};
        add_exit_step([out] { (void)!::write(out, "first;", 6); });
        add_exit_step([] { throw std::runtime_error("a step that fails"); });
        add_exit_step([out] { (void)!::write(out, "second;", 7); });
        exit_at_once(3);
    }
    ::close(ends[1]);
    std::string written;
    char buffer[64];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        written.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(written, "first;second;");
}

} // namespace
} // namespace mirvane
