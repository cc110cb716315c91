// The pointer's position from the cursor metadata of Mutter's screen casts, on a private headless
// GNOME session: positions made with the session's mouse come back exactly, in order and with
// their times; stopping ends the screen cast session and the callbacks; without GNOME or without
// PipeWire, start() says why.
#include "engine/clock.h"
#include "engine/input_hooks.h"
#include "gnome/gnome_test.h"
#include "platform/gnome/mutter_cursor_stream.h"
#include "platform/gnome/pipewire_cursor_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mirvane {
namespace {

using namespace std::chrono_literals;
using test::open_screen_cast_sessions;

struct Seen {
    std::int32_t x = 0, y = 0;
    double time = 0;
};

// What a stream reports, as its thread reports it.
class Positions {
public:
    MutterCursorStream::PositionCallback callback() {
        return [this](std::int32_t x, std::int32_t y, double time) {
            std::lock_guard lock(mutex_);
            seen_.push_back({x, y, time});
        };
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Waits (5 s at most) until the last position reported is (x, y).
    bool wait_for(std::int32_t x, std::int32_t y) {
        return e2e::wait_until(
            [&] {
                std::vector<Seen> all = seen();
                return !all.empty() && all.back().x == x && all.back().y == y;
            },
            5s);
    }

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

// What a stream says of its end, as its threads say it.
class Failures {
public:
    MutterCursorStream::FailureCallback callback() {
        return [this](const std::string& reason) {
            std::lock_guard lock(mutex_);
            reasons_.push_back(reason);
        };
    }
    std::vector<std::string> reasons() {
        std::lock_guard lock(mutex_);
        return reasons_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> reasons_;
};

// Sets an environment variable for the scope of a test.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

using CursorStream = test::GnomeSessionTest;

TEST_F(CursorStream, PositionsComeBackExactlyInOrderWithTheirTimes) {
    Positions positions;
    MutterCursorStream stream(positions.callback(), {});
    stream.start();
    // The first report is where the session's mouse left the pointer.
    ASSERT_TRUE(positions.wait_for(640, 360)) << positions.seen().size() << " positions";
    ASSERT_EQ(positions.seen().size(), 1u);

    struct Point {
        std::int32_t x, y;
    };
    const std::vector<Point> points = {{0, 0},     {1279, 719}, {1279, 0},  {0, 719},   {1, 1},
                                       {400, 300}, {401, 300},  {401, 301}, {900, 650}, {640, 360}};
    std::vector<std::pair<double, double>> bounds; // each move's: before it was made, after it was seen
    for (const Point& p : points) {
        const double before = monotonic_now();
        session_->devices().move_to(p.x, p.y);
        session_->devices().flush();
        ASSERT_TRUE(positions.wait_for(p.x, p.y)) << "(" << p.x << ", " << p.y << ") did not come back";
        bounds.emplace_back(before, monotonic_now());
    }

    std::vector<Seen> seen = positions.seen();
    ASSERT_EQ(seen.size(), points.size() + 1);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Seen& s = seen[i + 1];
        EXPECT_EQ(s.x, points[i].x) << "move " << i;
        EXPECT_EQ(s.y, points[i].y) << "move " << i;
        EXPECT_GE(s.time, bounds[i].first) << "move " << i;
        EXPECT_LE(s.time, bounds[i].second) << "move " << i;
        EXPECT_GT(s.time, seen[i].time) << "move " << i;
    }
}

TEST_F(CursorStream, StopEndsTheScreenCastSessionAndTheCallbacks) {
    const int before = open_screen_cast_sessions(); // the session's own devices have one
    ASSERT_GE(before, 0);
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
    Positions positions;
    auto record = positions.callback();
    MutterCursorStream stream(
        [&](std::int32_t x, std::int32_t y, double time) {
            if (stopped)
                ++late;
            record(x, y, time);
        },
        {});
    stream.start();
    EXPECT_EQ(open_screen_cast_sessions(), before + 1);
    ASSERT_TRUE(positions.wait_for(640, 360));

    stream.stop();
    stopped = true;
    EXPECT_TRUE(e2e::wait_until([&] { return open_screen_cast_sessions() == before; }, 5s))
        << open_screen_cast_sessions() << " sessions";
    stream.stop();

    // A second stream sees moves made after the stop; the stopped one must not.
    Positions witnessed;
    MutterCursorStream witness(witnessed.callback(), {});
    witness.start();
    session_->devices().move_to(300, 200);
    session_->devices().move_to(310, 210);
    session_->devices().flush();
    ASSERT_TRUE(witnessed.wait_for(310, 210));
    EXPECT_EQ(late, 0);
    EXPECT_EQ(positions.seen().size(), 1u);
}

TEST_F(CursorStream, PipeWireGoneDuringAStreamIsSaidOnceInFrenchAndStopStillEndsEverything) {
    const int before = open_screen_cast_sessions();
    Positions positions;
    Failures failures;
    MutterCursorStream stream(positions.callback(), failures.callback());
    stream.start();
    ASSERT_TRUE(positions.wait_for(640, 360));
    session_->kill_pipewire();
    EXPECT_TRUE(e2e::wait_until([&] { return !failures.reasons().empty(); }, 10s)) << "PipeWire's end went unnoticed";
    stream.stop();
    const std::vector<std::string> reasons = failures.reasons();
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].rfind("PipeWire ne répond plus", 0), 0u) << reasons[0];
    EXPECT_TRUE(e2e::wait_until([&] { return open_screen_cast_sessions() <= before; }, 5s))
        << open_screen_cast_sessions() << " screen cast sessions";
}

// A monitor of 1280 x 720, and one of 800 x 600 right of it.
class CursorStreamOnTwoMonitors : public test::GnomeSessionTest {
protected:
    CursorStreamOnTwoMonitors() { monitors_ = {"1280x720", "800x600"}; }
};

TEST_F(CursorStreamOnTwoMonitors, AMonitorPluggedInIsFollowedAndNothingFails) {
    // The right-hand monitor is off as the stream starts. (Mutter 43 and 48 both crash, headless,
    // when a monitor goes while a screen cast of it streams, so only one that comes is tried.)
    session_->arrange_monitors({"Meta-0"});
    const int before = open_screen_cast_sessions();
    Positions positions;
    Failures failures;
    MutterCursorStream stream(positions.callback(), failures.callback());
    stream.start();
    ASSERT_TRUE(positions.wait_for(640, 360));

    // It is plugged in: a move onto it is told exactly, and so are the moves on the other one.
    session_->arrange_monitors({"Meta-0", "Meta-1"});
    session_->devices().move_to(1500, 300);
    session_->devices().flush();
    EXPECT_TRUE(positions.wait_for(1500, 300)) << "the monitor plugged in is not followed";
    session_->devices().move_to(1279, 700);
    session_->devices().flush();
    EXPECT_TRUE(positions.wait_for(1279, 700));

    stream.stop();
    const std::vector<std::string> reasons = failures.reasons();
    EXPECT_TRUE(reasons.empty()) << reasons.front();
    EXPECT_TRUE(e2e::wait_until([&] { return open_screen_cast_sessions() == before; }, 5s))
        << open_screen_cast_sessions() << " screen cast sessions, " << before << " before";
}

TEST(CursorStreamErrors, WithoutGnomesScreenCastStartSaysWhyInFrench) {
    if (!test::PrivateGnomeSession::missing_programs().empty())
        GTEST_SKIP() << "needs dbus-daemon";
    char folder[] = "/tmp/mirvane-bus-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string socket = std::string(folder) + "/bus";
    {
        // A session bus with nothing on it.
        e2e::ChildProcess bus({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket},
                              {}, std::string(folder) + "/dbus.log");
        ASSERT_TRUE(e2e::wait_until([&] { return std::filesystem::exists(socket); }, 10s));
        ScopedEnvironment address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
        int calls = 0;
        MutterCursorStream stream([&](std::int32_t, std::int32_t, double) { ++calls; }, {});
        try {
            stream.start();
            ADD_FAILURE() << "start() succeeded";
        } catch (const HookError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("impossible de suivre le pointeur : le partage d'écran de GNOME", 0),
                      0u)
                << e.what();
        }
        stream.stop();
        EXPECT_EQ(calls, 0);
    }
    std::filesystem::remove_all(folder);
}

TEST(CursorStreamErrors, WithoutPipeWireTheReaderSaysWhyInFrench) {
    char folder[] = "/tmp/mirvane-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    {
        // A runtime folder without PipeWire's socket.
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder);
        ScopedEnvironment remote("PIPEWIRE_REMOTE", "pipewire-0");
        try {
            PipeWireCursorReader reader({}, [](std::int32_t, std::int32_t, double) {}, {});
            ADD_FAILURE() << "the reader started";
        } catch (const HookError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("impossible de suivre le pointeur : PipeWire ne répond pas", 0), 0u)
                << e.what();
        }
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace mirvane
