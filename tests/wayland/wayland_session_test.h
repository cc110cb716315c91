// The base of the fixtures whose tests run in a private headless Wayland session (GNOME's, KDE
// Plasma's), with wev as the native Wayland client that has the focus. Skipped where the session's
// programs are missing. The derived fixture starts and ends its session; its files and logs go to
// a folder of their own, kept when a test fails.
#pragma once

#include "gnome/wev_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mirvane::test {

using namespace std::chrono_literals;

class WaylandSessionTest : public ::testing::Test {
public:
    // wev's events once `enough` holds for them, or after 10 s.
    template <class Enough> std::vector<WaylandEvent> received(Enough enough) const {
        std::vector<WaylandEvent> events;
        e2e::wait_until(
            [&] {
                events = wev_->events();
                return enough(events);
            },
            10s);
        return events;
    }
    // wev's pointer moves so far.
    std::vector<WaylandEvent> motions() const;
    // Where the compositor has put wev's window, found with the session's own mouse.
    virtual std::pair<double, double> window_origin() = 0;
    const WevClient& wev() const { return *wev_; }

protected:
    // `name` names the folder (/tmp/mirvane-NAME-XXXXXX); `desktop` ("GNOME") and `packages` (the
    // Debian packages of the session's programs) tell a skipped test what it needs.
    WaylandSessionTest(std::string name, std::string desktop, std::string packages);

    void SetUp() override;
    void TearDown() override;

    // The session's programs that this machine lacks, or "" when it has them all.
    virtual std::string missing_programs() const = 0;
    // Starts the session in folder_ and returns the environment of its processes.
    virtual const e2e::Environment& start_session() = 0;
    // Ends the session, once wev is gone.
    virtual void end_session() = 0;

    std::string folder_;
    std::unique_ptr<WevClient> wev_;

private:
    std::string name_, desktop_, packages_;
};

} // namespace mirvane::test
