#include "wayland/wayland_session_test.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace mirvane::test {

WaylandSessionTest::WaylandSessionTest(std::string name, std::string desktop, std::string packages)
    : name_(std::move(name)), desktop_(std::move(desktop)), packages_(std::move(packages)) {}

void WaylandSessionTest::SetUp() {
    const std::string missing = missing_programs();
    if (!missing.empty())
        GTEST_SKIP() << "a private " << desktop_ << " session needs " << missing << " (" << packages_ << ")";
    std::string folder = "/tmp/mirvane-" + name_ + "-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    folder_ = folder;
    const e2e::Environment& environment = start_session();
    wev_ = std::make_unique<WevClient>(environment, folder_ + "/wev.log");
    ASSERT_TRUE(wev_->wait_for_focus(20s)) << "wev got no keyboard focus:\n" << wev_->log();
}

void WaylandSessionTest::TearDown() {
    wev_.reset();
    end_session();
    if (folder_.empty())
        return;
    if (HasFailure())
        std::cerr << "The session's logs (the compositor's, wev's...) are kept in " << folder_ << "\n";
    else
        std::filesystem::remove_all(folder_);
}

std::vector<WaylandEvent> WaylandSessionTest::motions() const {
    std::vector<WaylandEvent> moves;
    for (const WaylandEvent& e : wev_->events())
        if (e.kind == WaylandEvent::Kind::Motion)
            moves.push_back(e);
    return moves;
}

} // namespace mirvane::test
