// The pointer's position from a KWin script, on a private headless KDE Plasma session with two
// outputs side by side: the moves of the session's own mouse come back exactly and in order, with
// times taken as they arrive; the script is gone once stopped, or once its program is killed; and
// no one but KWin may tell a position.
#include "engine/clock.h"
#include "engine/input_hooks.h"
#include "kde/kde_test.h"
#include "platform/kde/kwin_cursor_script.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace mirvane {
namespace {

using namespace std::chrono_literals;

struct Position {
    std::int32_t x, y;
    double time;
};

// What a script has told so far.
class Positions {
public:
    KwinCursorScript::PositionCallback callback() {
        return [this](std::int32_t x, std::int32_t y, double time) {
            std::lock_guard lock(mutex_);
            seen_.push_back({x, y, time});
        };
    }
    KwinCursorScript::FailureCallback failure() {
        return [this](const std::string& reason) {
            std::lock_guard lock(mutex_);
            failures_.push_back(reason);
        };
    }
    std::vector<Position> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<std::string> failures() const {
        std::lock_guard lock(mutex_);
        return failures_;
    }
    // Waits until the last position told is (x, y).
    bool reach(std::int32_t x, std::int32_t y) const {
        return e2e::wait_until(
            [&] {
                const auto seen = this->seen();
                return !seen.empty() && seen.back().x == x && seen.back().y == y;
            },
            10s);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Position> seen_;
    std::vector<std::string> failures_;
};

class KwinCursorScriptTest : public test::KwinSessionTest {
protected:
    KwinCursorScriptTest() { outputs_ = 2; }

    // Puts the pointer at (x, y), starts `script`, and expects it to tell that position first.
    void start_at(KwinCursorScript& script, const Positions& positions, std::int32_t x, std::int32_t y) {
        session_->devices().move_to(x, y);
        session_->devices().flush();
        const std::size_t before = positions.seen().size();
        const double started = monotonic_now();
        script.start();
        ASSERT_TRUE(positions.reach(x, y)) << session_->log();
        const auto seen = positions.seen();
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_GE(seen.back().time, started);
    }

    // Moves the session's mouse to each point, and expects the script to tell exactly those
    // positions, in order, each timed after its move was sent and before it was seen.
    void expect_moves_told(const Positions& positions, const std::vector<std::pair<std::int32_t, std::int32_t>>& to) {
        const std::size_t before = positions.seen().size();
        std::vector<double> sent;
        for (const auto& [x, y] : to) {
            sent.push_back(monotonic_now());
            session_->devices().move_to(x, y);
        }
        session_->devices().flush();
        ASSERT_TRUE(positions.reach(to.back().first, to.back().second)) << session_->log();
        const double end = monotonic_now();
        const std::vector<Position> seen = positions.seen();
        ASSERT_EQ(seen.size() - before, to.size());
        for (std::size_t i = 0; i < to.size(); ++i) {
            const Position& p = seen[before + i];
            EXPECT_EQ(p.x, to[i].first) << "move " << i;
            EXPECT_EQ(p.y, to[i].second) << "move " << i;
            EXPECT_GE(p.time, sent[i]) << "move " << i;
            EXPECT_LE(p.time, end) << "move " << i;
            if (i > 0) {
                EXPECT_GE(p.time, seen[before + i - 1].time) << "move " << i;
            }
        }
    }
};

// Starting tells where the pointer is; each move after it, across both outputs and to their
// edges, comes back exactly and in order. The script's file does not stay in the runtime folder,
// and another start after a stop gives the same.
TEST_F(KwinCursorScriptTest, EveryMoveComesBackExactlyInOrder) {
    Positions positions;
    KwinCursorScript script(positions.callback(), positions.failure());
    start_at(script, positions, 1500, 300);
    for (const auto& entry : std::filesystem::directory_iterator(std::getenv("XDG_RUNTIME_DIR")))
        EXPECT_FALSE(entry.path().filename().string().starts_with("mirvane-cursor")) << entry.path();

    expect_moves_told(positions, {{10, 20}, {1279, 0}, {1280, 0}, {2559, 719}, {0, 719}, {1300, 400}, {1301, 400}});
    script.stop();
    start_at(script, positions, 1400, 500);
    expect_moves_told(positions, {{5, 6}, {2000, 100}});
    script.stop();
    EXPECT_TRUE(positions.failures().empty()) << positions.failures().front();
}

// The script runs from start to stop, and not a moment longer: after stop(), KWin no longer has it,
// and moves are no longer told.
TEST_F(KwinCursorScriptTest, StopUnloadsTheScript) {
    Positions positions;
    KwinCursorScript script(positions.callback(), positions.failure());
    start_at(script, positions, 1500, 300);
    EXPECT_TRUE(session_->has_script(KwinCursorScript::plugin_name()));
    expect_moves_told(positions, {{100, 100}});
    script.stop();
    EXPECT_FALSE(session_->has_script(KwinCursorScript::plugin_name()));
    const std::size_t told = positions.seen().size();
    session_->devices().move_to(200, 200);
    session_->devices().flush();
    EXPECT_EQ(positions.seen().size(), told);
}

// A program killed while it records leaves no script behind: the script sees its program's
// connection gone from the bus and unloads itself.
TEST_F(KwinCursorScriptTest, AScriptOfAKilledProgramUnloadsItself) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        char loaded = 0;
        try {
            KwinCursorScript script([](std::int32_t, std::int32_t, double) {}, [](const std::string&) {});
            script.start();
            loaded = session_->has_script(KwinCursorScript::plugin_name()) ? 1 : 0;
            if (write(ready[1], &loaded, 1) != 1)
                _exit(2);
            // Killed while the script runs: nothing is stopped or unloaded, the process's
            // connections just close.
            raise(SIGKILL);
        } catch (const HookError&) {
        }
        _exit(write(ready[1], &loaded, 1) == 1 ? 1 : 2);
    }
    close(ready[1]);
    char loaded = 0;
    EXPECT_EQ(read(ready[0], &loaded, 1), 1);
    close(ready[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(loaded, 1) << "the child's script did not load";
    const std::string plugin = "mirvane-cursor-" + std::to_string(child);
    EXPECT_TRUE(e2e::wait_until([&] { return !session_->has_script(plugin); }, 20s)) << session_->log();
}

// The object that receives the positions answers KWin alone: another client's call is refused,
// and nothing of it is told.
TEST_F(KwinCursorScriptTest, AnotherClientCannotTellAPosition) {
    Positions positions;
    KwinCursorScript script(positions.callback(), positions.failure());
    start_at(script, positions, 1500, 300);

    sd_bus* bus = nullptr;
    ASSERT_GE(sd_bus_open_user(&bus), 0);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(bus, script.bus_name().c_str(), KwinCursorScript::PATH,
                                     KwinCursorScript::INTERFACE, "Moved", &error, nullptr, "iid", 7, 8, 0.0);
    EXPECT_LT(r, 0);
    EXPECT_TRUE(sd_bus_error_has_name(&error, SD_BUS_ERROR_ACCESS_DENIED)) << (error.name ? error.name : "");
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    // The real moves that follow are told, the refused one never was.
    expect_moves_told(positions, {{9, 9}});
    for (const Position& p : positions.seen())
        EXPECT_FALSE(p.x == 7 && p.y == 8);
}

} // namespace
} // namespace mirvane
