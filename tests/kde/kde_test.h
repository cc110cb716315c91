// The fixture of the tests that run in a private headless KDE Plasma session (kwin_session.h),
// with wev as the native Wayland client that has the focus (wayland_session_test.h). Skipped where
// the session's programs are missing (Debian 12 has no KWin with an emulated input server).
#pragma once

#include "gnome/wev_client.h"
#include "kde/kwin_session.h"
#include "wayland/wayland_session_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mirvane::test {

using namespace std::chrono_literals;

class KwinSessionTest : public WaylandSessionTest {
public:
    // Where KWin has put wev's window: the pointer is moved with the session's own mouse to a
    // point inside it (next to where it started, so that the move makes a motion).
    std::pair<double, double> window_origin() override {
        const auto [x, y] = session_->home();
        for (std::int32_t dx : {1, 0}) {
            const std::size_t before = motions().size();
            session_->devices().move_to(x + dx, y);
            session_->devices().flush();
            if (e2e::wait_until([&] { return motions().size() > before; }, 5s)) {
                const WaylandEvent seen = motions().back();
                return {x + dx - seen.x, y - seen.y};
            }
        }
        ADD_FAILURE() << "wev's window saw no move:\n" << wev_->log();
        return {0, 0};
    }

protected:
    KwinSessionTest()
        : WaylandSessionTest("kde", "KDE Plasma",
                             "Debian 13 packages dbus-daemon, kwin-wayland, kwin-common, xwayland, wev") {}
    std::string missing_programs() const override { return PrivateKwinSession::missing_programs(); }
    const e2e::Environment& start_session() override {
        session_ = std::make_unique<PrivateKwinSession>(folder_, outputs_);
        return session_->environment();
    }
    void end_session() override { session_.reset(); }

    int outputs_ = 1; // the virtual outputs SetUp() gives the session
    std::unique_ptr<PrivateKwinSession> session_;
};

} // namespace mirvane::test
