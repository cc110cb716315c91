// The fixture of the tests that run in a private headless sway session (sway_session.h), with wev
// as the native Wayland client that has the focus (wayland_session_test.h). Skipped where the
// session's programs are missing.
#pragma once

#include "gnome/wev_client.h"
#include "sway/sway_session.h"
#include "wayland/wayland_session_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mirvane::test {

using namespace std::chrono_literals;

class SwaySessionTest : public WaylandSessionTest {
public:
    // Where sway has put wev's window: the pointer is moved with the session's own mouse to a point
    // inside it, next to home and away from where the last call left it (sway reports no motion to
    // where the pointer already is). A window that sway has just moved or resized may see the
    // pointer enter rather than move.
    std::pair<double, double> window_origin() override {
        const auto [x, y] = session_->home();
        for (int attempt = 0; attempt < 2; ++attempt) {
            nudge_ = 1 - nudge_;
            const std::int32_t dx = nudge_;
            const std::size_t before = pointer_positions().size();
            session_->devices().move_to(x + dx, y);
            session_->devices().sync();
            if (e2e::wait_until([&] { return pointer_positions().size() > before; }, 5s)) {
                const WaylandEvent seen = pointer_positions().back();
                return {x + dx - seen.x, y - seen.y};
            }
        }
        ADD_FAILURE() << "wev's window saw no move:\n" << wev_->log();
        return {0, 0};
    }

protected:
    SwaySessionTest() : WaylandSessionTest("sway", "sway", "Debian packages sway, xwayland, wev") {}
    std::string missing_programs() const override { return PrivateSwaySession::missing_programs(); }
    const e2e::Environment& start_session() override {
        session_ = std::make_unique<PrivateSwaySession>(folder_, outputs_, layouts_);
        return session_->environment();
    }
    void end_session() override { session_.reset(); }

    // wev's pointer moves and enters so far.
    std::vector<WaylandEvent> pointer_positions() const {
        std::vector<WaylandEvent> positions;
        for (const WaylandEvent& e : wev_->events())
            if (e.kind == WaylandEvent::Kind::Motion || e.kind == WaylandEvent::Kind::PointerEnter)
                positions.push_back(e);
        return positions;
    }

    std::string layouts_ = "us"; // the stand-in keyboard's, which Xwayland then has
    int outputs_ = 1;            // the headless outputs SetUp() gives the session
    std::int32_t nudge_ = 0;     // where window_origin() last put the pointer: home, or 1 px to its right
    std::unique_ptr<PrivateSwaySession> session_;
};

} // namespace mirvane::test
