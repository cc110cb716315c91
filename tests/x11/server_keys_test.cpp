// Key combinations that would act on the X server (switch the virtual terminal, end the server)
// are refused by what they would give, on a layout that has those actions: none reaches a client,
// each is counted, and the rest of the script plays.
#include "engine/player.h"
#include "platform/x11/x11_backend.h"
#include "support/session_key_scripts.h"
#include "support/xvfb.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace mirvane {
namespace {

using test::ReceivedEvent;
using test::TestWindow;

constexpr unsigned long XK_TERMINATE_SERVER = 0xFED5, XK_SWITCH_VT_1 = 0x1008FE01;

PlaybackOutcome play(InputSynthesizer& synthesizer, const ActionList& actions) {
    SystemClock clock;
    StopFlag stop;
    Player player(synthesizer, clock, stop);
    return player.play(actions, 1, [](const std::string&) {});
}

std::size_t presses_in(const ActionList& actions) {
    return std::count_if(actions.begin(), actions.end(),
                         [](const Action& a) { return a.compact().type == ActionType::KeyPress; });
}

class X11ServerKeys : public ::testing::Test {
protected:
    void SetUp() override {
        std::string command =
            "setxkbmap -display " + xvfb_.display_name() + " -layout us -option terminate:ctrl_alt_bksp";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // Held keys repeat as the server's autorepeat makes them: a repeat arrives as a press
        // without a release before it, and is told apart from a new press.
        window_ = std::make_unique<TestWindow>(xvfb_.display_name(), 0, 0, 300, 200, true);
        // The layout has the actions that the cases try to reach.
        ASSERT_TRUE(window_->keyboard_has(XK_SWITCH_VT_1));
        ASSERT_TRUE(window_->keyboard_has(XK_TERMINATE_SERVER));
    }

    // The server performs a key's action instead of handing the key to the focused window (and
    // Terminate_Server ends it, and this test with it): every press that was sent arrived, each as
    // an ordinary key, and nothing is left held.
    void expect_every_press_arrived(std::size_t sent) {
        std::size_t arrived = 0;
        std::set<unsigned long> down;
        for (const ReceivedEvent& e : window_->events()) {
            if (e.kind == ReceivedEvent::Kind::KeyUp)
                down.erase(e.keysym);
            if (e.kind != ReceivedEvent::Kind::KeyDown)
                continue;
            EXPECT_FALSE(acts_on_server(static_cast<std::uint32_t>(e.keysym))) << std::hex << e.keysym;
            arrived += down.insert(e.keysym).second;
        }
        EXPECT_EQ(arrived, sent);
        EXPECT_EQ(window_->held_down(), std::vector<unsigned>{});
    }

    test::PrivateXvfb xvfb_; // a server of its own: its layout is changed
    std::unique_ptr<TestWindow> window_;
};

TEST_F(X11ServerKeys, NoCombinationReachesTheServerAndTheRestPlays) {
    auto synthesizer = make_x11_synthesizer(xvfb_.display_name());
    std::size_t sent = 0;
    for (const test::SessionKeyCase& c : test::session_key_cases(true)) {
        PlaybackOutcome outcome = play(*synthesizer, c.actions);
        EXPECT_EQ(outcome.not_played, c.refused) << c.what;
        EXPECT_EQ(outcome.total_actions_played, c.actions.size()) << c.what;
        sent += presses_in(c.actions) - c.refused;
    }
    synthesizer->finish();
    expect_every_press_arrived(sent);
}

// Modifiers that are down when the run starts (the user's, or another program's) count as well.
TEST_F(X11ServerKeys, ModifiersHeldBeforeTheRunCount) {
    auto user = make_x11_synthesizer(xvfb_.display_name()); // the user's own keyboard
    user->key(Key::of(SpecialKey::CtrlL), true);
    user->key(Key::of(SpecialKey::AltL), true);
    user->finish();
    auto synthesizer = make_x11_synthesizer(xvfb_.display_name());
    PlaybackOutcome outcome = play(*synthesizer, test::chord({Key::of(SpecialKey::F5)}));
    EXPECT_EQ(outcome.not_played, 1u);
    synthesizer->finish();
    user->key(Key::of(SpecialKey::AltL), false);
    user->key(Key::of(SpecialKey::CtrlL), false);
    user->finish();
    expect_every_press_arrived(3); // Ctrl, Alt and z
}

} // namespace
} // namespace mirvane
