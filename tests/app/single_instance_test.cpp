// The one-per-display claim, in a runtime folder of the test's own: what is left at the lock's path
// never keeps Mirvane from starting, and a second claim is refused only while the first is held.
#include "app/single_instance.h"
#include "support/qt_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvane {
namespace {

namespace fs = std::filesystem;
using Outcome = InstanceClaim::Outcome;

// A private runtime folder, named in XDG_RUNTIME_DIR while it exists; `extra` lengthens its path.
class RuntimeFolder {
public:
    explicit RuntimeFolder(std::size_t extra = 0) {
        std::string tmpl = (fs::temp_directory_path() / "mirvane-runtime-XXXXXX").string();
        root_ = mkdtemp(tmpl.data());
        path_ = root_;
        if (extra > 0) {
            path_ /= std::string(extra, 'r');
            fs::create_directory(path_);
            ::chmod(path_.c_str(), 0700);
        }
        previous_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(path_.string()));
    }
    ~RuntimeFolder() {
        qputenv("XDG_RUNTIME_DIR", previous_);
        fs::remove_all(root_);
    }
    fs::path lock() const { return path_ / "mirvane-_9.lock"; }
    std::size_t socket_path_length() const { return (path_ / "mirvane-_9").string().size(); }

private:
    fs::path root_, path_;
    QByteArray previous_;
};

InstanceClaim claim() {
    test::qt_app();
    return SingleInstance::claim("_9");
}

TEST(SingleInstance, ASecondClaimIsRefusedWhileTheFirstIsHeldAndRaisesIt) {
    RuntimeFolder folder;
    InstanceClaim first = claim();
    ASSERT_EQ(first.outcome, Outcome::Claimed) << first.problem;
    ASSERT_TRUE(first.instance);
    int raised = 0;
    first.instance->on_raise_requested([&] { ++raised; });

    InstanceClaim second = claim();
    EXPECT_EQ(second.outcome, Outcome::OtherRaised);
    EXPECT_FALSE(second.instance);
    EXPECT_TRUE(test::process_events_until([&] { return raised == 1; }));

    // The system lets go of the lock with its holder, as it does when a process dies.
    first.instance.reset();
    EXPECT_EQ(claim().outcome, Outcome::Claimed);
}

// Whatever a crash or another program left at the lock's path, Mirvane starts: a file of any
// content is taken over, and a path that is no plain file is said and not used.
TEST(SingleInstance, WhatIsLeftAtTheLockPathNeverKeepsMirvaneFromStarting) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> leave;
        Outcome outcome;
        std::string problem; // part of the reason, when unguarded
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, Outcome::Claimed, ""},
        {"an empty file", [](const fs::path& p) { std::ofstream{p}; }, Outcome::Claimed, ""},
        {"garbage", [](const fs::path& p) { std::ofstream{p} << "\x01\x02 not a pid\n"; }, Outcome::Claimed, ""},
        {"an old lock",
         [](const fs::path& p) {
             std::ofstream{p} << "12345\nmirvane\nhost\n";
             fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(72));
         },
         Outcome::Claimed, ""},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, Outcome::Unguarded,
         "n'est pas un fichier ordinaire"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, Outcome::Unguarded, "dossier"},
        {"a dangling symbolic link", [](const fs::path& p) { fs::create_symlink(p.string() + ".nowhere", p); },
         Outcome::Unguarded, "lien symbolique"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RuntimeFolder folder;
        c.leave(folder.lock());
        InstanceClaim result = claim();
        EXPECT_EQ(result.outcome, c.outcome) << result.problem;
        EXPECT_TRUE(result.instance) << "Mirvane would not start";
        if (c.outcome == Outcome::Unguarded) {
            EXPECT_NE(result.problem.find(folder.lock().string()), std::string::npos) << result.problem;
            EXPECT_NE(result.problem.find(c.problem), std::string::npos) << result.problem;
        } else {
            EXPECT_EQ(result.problem, "");
        }
    }
}

// A runtime folder whose path is too long for a local socket: the lock still guards the display,
// and a second start says that the first could not be reached rather than that it was raised.
TEST(SingleInstance, ASocketPathTooLongIsSaidNotTakenForARaise) {
    RuntimeFolder folder(110);
    ASSERT_GT(folder.socket_path_length(), 107u);
    InstanceClaim first = claim();
    ASSERT_EQ(first.outcome, Outcome::Claimed) << first.problem;
    EXPECT_EQ(claim().outcome, Outcome::OtherNotReached);
}

} // namespace
} // namespace mirvane
