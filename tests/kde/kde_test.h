// The fixture of the tests that run in a private headless KDE Plasma session (kwin_session.h),
// with wev as the native Wayland client that has the focus. Skipped where the session's programs
// are missing (Debian 12 has no KWin with an emulated input server).
#pragma once

#include "gnome/wev_client.h"
#include "kde/kwin_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mirvane::test {

using namespace std::chrono_literals;

class KwinSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = PrivateKwinSession::missing_programs();
        if (!missing.empty())
            GTEST_SKIP() << "a private KDE Plasma session needs " << missing
                         << " (Debian 13 packages dbus-daemon, kwin-wayland, kwin-common, xwayland, wev)";
        char folder[] = "/tmp/mirvane-kde-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        session_ = std::make_unique<PrivateKwinSession>(folder_, outputs_);
        wev_ = std::make_unique<WevClient>(session_->environment(), folder_ + "/wev.log");
        ASSERT_TRUE(wev_->wait_for_focus(20s)) << "wev got no keyboard focus:\n" << wev_->log();
    }

    void TearDown() override {
        wev_.reset();
        session_.reset();
        if (folder_.empty())
            return;
        if (HasFailure())
            std::cerr << "The session's logs (KWin, wev...) are kept in " << folder_ << "\n";
        else
            std::filesystem::remove_all(folder_);
    }

    // wev's events once `enough` holds for them, or after 10 s.
    template <class Enough> std::vector<WaylandEvent> received(Enough enough) {
        std::vector<WaylandEvent> events;
        e2e::wait_until(
            [&] {
                events = wev_->events();
                return enough(events);
            },
            10s);
        return events;
    }

    std::vector<WaylandEvent> motions() const {
        std::vector<WaylandEvent> moves;
        for (const WaylandEvent& e : wev_->events())
            if (e.kind == WaylandEvent::Kind::Motion)
                moves.push_back(e);
        return moves;
    }

    // Where KWin has put wev's window: the pointer is moved with the session's own mouse to a
    // point inside it (next to where it started, so that the move makes a motion).
    std::pair<double, double> window_origin() {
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

    int outputs_ = 1; // the virtual outputs SetUp() gives the session
    std::string folder_;
    std::unique_ptr<PrivateKwinSession> session_;
    std::unique_ptr<WevClient> wev_;
};

} // namespace mirvane::test
