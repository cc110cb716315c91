// The fixture of the tests that run in a private headless GNOME session (gnome_session.h), with
// wev as the native Wayland client that has the focus. Skipped where the session's programs are
// missing.
#pragma once

#include "gnome/gnome_session.h"
#include "gnome/wev_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mirvane::test {

using namespace std::chrono_literals;

class GnomeSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = PrivateGnomeSession::missing_programs();
        if (!missing.empty())
            GTEST_SKIP() << "a private GNOME session needs " << missing
                         << " (Debian packages dbus, coreutils, mutter, pipewire, wireplumber, xwayland, wev)";
        char folder[] = "/tmp/mirvane-gnome-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        session_ = std::make_unique<PrivateGnomeSession>(folder_);
        wev_ = std::make_unique<WevClient>(session_->environment(), folder_ + "/wev.log");
        ASSERT_TRUE(wev_->wait_for_focus(20s)) << "wev got no keyboard focus:\n" << wev_->log();
    }

    void TearDown() override {
        wev_.reset();
        session_.reset();
        if (!folder_.empty() && !HasFailure())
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

    // Where Mutter has put wev's window, once it stays there: the pointer is moved with the
    // session's own mouse until two moves in a row show the same place.
    std::pair<double, double> window_origin() {
        std::optional<std::pair<double, double>> last;
        for (int i = 0; i < 100; ++i) {
            const std::int32_t x = 640 + i % 2, y = 360;
            const std::size_t before = motions().size();
            session_->devices().move_to(x, y);
            session_->devices().flush();
            if (!e2e::wait_until([&] { return motions().size() > before; }, 5s))
                break;
            const WaylandEvent seen = motions().back();
            const std::pair<double, double> origin{x - seen.x, y - seen.y};
            if (last == origin)
                return origin;
            last = origin;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "wev's window did not settle:\n" << wev_->log();
        return {0, 0};
    }

    std::string folder_;
    std::unique_ptr<PrivateGnomeSession> session_;
    std::unique_ptr<WevClient> wev_;
};

} // namespace mirvane::test
