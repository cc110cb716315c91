// The fixture of the tests that run in a private headless GNOME session (gnome_session.h), with
// wev as the native Wayland client that has the focus (wayland_session_test.h).
#pragma once

#include "gnome/gnome_session.h"
#include "gnome/wev_client.h"
#include "wayland/wayland_session_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mirvane::test {

using namespace std::chrono_literals;

// How far from the point it was sent to a remote desktop's absolute move may land: mutter 43 puts
// the pointer exactly there, mutter 48 at times a fraction of a pixel off (0.15 px seen), which
// still names the same pixel.
constexpr double MOVE_TOLERANCE = 0.5;

class GnomeSessionTest : public WaylandSessionTest {
public:
    // Where Mutter has put wev's window, once it stays there: the pointer is moved with the
    // session's own mouse, in turn to three points, until two moves in a row show the same place at
    // whole pixels (the first moves of a new session may land a fraction of a pixel off with
    // mutter 48). A move to where the pointer already is makes no motion: the next point follows.
    std::pair<double, double> window_origin() override {
        std::pair<double, double> last{-1e9, -1e9}; // no whole-pixel place seen yet
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
            const std::int32_t x = 640 + i % 3, y = 360;
            const std::size_t before = motions().size();
            session_->devices().move_to(x, y);
            session_->devices().flush();
            if (!e2e::wait_until([&] { return motions().size() > before; }, 2s))
                continue;
            const WaylandEvent seen = motions().back();
            const std::pair<double, double> origin{x - seen.x, y - seen.y};
            const bool whole = seen.x == std::floor(seen.x) && seen.y == std::floor(seen.y);
            if (whole && last == origin)
                return origin;
            last = whole ? origin : std::pair{-1e9, -1e9};
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "wev's window did not settle:\n" << wev_->log();
        return {0, 0};
    }

protected:
    GnomeSessionTest()
        : WaylandSessionTest("gnome", "GNOME",
                             "Debian packages dbus, coreutils, mutter, pipewire, wireplumber, xwayland, wev") {}
    std::string missing_programs() const override { return PrivateGnomeSession::missing_programs(); }
    const e2e::Environment& start_session() override {
        session_ = std::make_unique<PrivateGnomeSession>(folder_, monitors_);
        return session_->environment();
    }
    void end_session() override { session_.reset(); }

    std::vector<std::string> monitors_{"1280x720"}; // the virtual monitors SetUp() gives the session
    std::unique_ptr<PrivateGnomeSession> session_;
};

} // namespace mirvane::test
