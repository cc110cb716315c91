#include "engine/player.h"
#include "platform/x11/x11_backend.h"
#include "support/xvfb.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace mirvane {
namespace {

using test::ReceivedEvent;
using test::shared_xvfb;
using test::TestWindow;

constexpr unsigned long XK_EACUTE = 0xE9;

Action key(bool down, char32_t c) {
    return Action::key(down, 0.0, Key::of_char(c));
}
Action button(bool down, PointerButton b) {
    return Action::mouse_button(down, 0.0, 0, 0, ButtonName::of(b));
}

void type_text(ActionList& actions, std::u32string_view text) {
    for (char32_t c : text) {
        actions.push_back(key(true, c));
        actions.push_back(key(false, c));
    }
}

PlaybackOutcome play(InputSynthesizer& synthesizer, const ActionList& actions, StopFlag& stop) {
    SystemClock clock;
    Player player(synthesizer, clock, stop);
    return player.play(actions, 1, [](const std::string&) {});
}

// What the window saw of the pointer buttons: "down 1 at 200 150", "up 1 at 200 150".
std::vector<std::string> buttons_seen(const std::vector<ReceivedEvent>& events) {
    std::vector<std::string> seen;
    for (const ReceivedEvent& e : events) {
        if (e.kind == ReceivedEvent::Kind::ButtonDown || e.kind == ReceivedEvent::Kind::ButtonUp)
            seen.push_back(std::string(e.kind == ReceivedEvent::Kind::ButtonDown ? "down " : "up ") +
                           std::to_string(e.button) + " at " + std::to_string(e.x) + " " + std::to_string(e.y));
    }
    return seen;
}

TEST(X11Synthesizer, MovesThePointerToExactPositions) {
    TestWindow window(shared_xvfb().display_name(), 0, 0, 300, 200);
    auto synthesizer = make_x11_synthesizer(shared_xvfb().display_name());
    const std::pair<std::pair<int, int>, std::pair<int, int>> cases[] = {
        {{0, 0}, {0, 0}},
        {{123, 456}, {123, 456}},
        {{1279, 1023}, {1279, 1023}},
        {{5000, -20}, {1279, 0}},               // held to the screen
        {{2147483647, -2147483647}, {1279, 0}}, // beyond the 16 bits of the wire
        {{17, 18}, {17, 18}},
    };
    for (const auto& [to, expected] : cases) {
        synthesizer->move_to(to.first, to.second);
        synthesizer->finish();
        EXPECT_EQ(window.pointer_position(), expected) << to.first << " " << to.second;
    }
}

TEST(X11Synthesizer, ReplayedScriptReachesARealWindow) {
    TestWindow window(shared_xvfb().display_name(), 0, 0, 400, 300);
    ASSERT_FALSE(window.keyboard_has(XK_EACUTE)); // é is not on the US layout
    auto synthesizer = make_x11_synthesizer(shared_xvfb().display_name());

    ActionList actions{Action::mouse_move(0.0, 50, 60), Action::mouse_move(0.01, 200, 150)};
    for (PointerButton b :
         {PointerButton::Left, PointerButton::Right, PointerButton::Middle, PointerButton::X1, PointerButton::X2}) {
        actions.push_back(button(true, b));
        actions.push_back(button(false, b));
    }
    actions.push_back(Action::mouse_scroll(0.0, 0, 0, 0, 2));   // two steps up
    actions.push_back(Action::mouse_scroll(0.0, 0, 0, -1, -1)); // down, then left
    actions.push_back(Action::mouse_scroll(0.0, 0, 0, 1, 0));   // right
    type_text(actions, U"Hello, é!");
    StopFlag stop;
    PlaybackOutcome outcome = play(*synthesizer, actions, stop);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.total_actions_played, actions.size());

    std::vector<ReceivedEvent> events = window.events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ReceivedEvent::Kind::Motion);
    EXPECT_EQ(std::make_pair(events[0].x, events[0].y), std::make_pair(50, 60));
    EXPECT_EQ(std::make_pair(events[1].x, events[1].y), std::make_pair(200, 150));
    EXPECT_EQ(window.pointer_position(), std::make_pair(200, 150));
    std::vector<std::string> expected_buttons;
    for (unsigned number : {1u, 3u, 2u, 8u, 9u, 4u, 4u, 5u, 6u, 7u}) {
        expected_buttons.push_back("down " + std::to_string(number) + " at 200 150");
        expected_buttons.push_back("up " + std::to_string(number) + " at 200 150");
    }
    EXPECT_EQ(buttons_seen(events), expected_buttons);
    EXPECT_EQ(window.typed_text(), "Hello, \xC3\xA9!");

    // Nothing stays held (Shift for 'H' and '!' included), and the borrowed keycode is given back
    // by the synthesizer's own thread once the keys have settled, without waiting for its end.
    EXPECT_EQ(window.held_down(), std::vector<unsigned>{});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (window.keyboard_has(XK_EACUTE) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(window.keyboard_has(XK_EACUTE));
}

TEST(X11Synthesizer, AStoppedRunLeavesNothingHeldAndGivesTheKeymapBack) {
    TestWindow window(shared_xvfb().display_name(), 0, 0, 400, 300);
    auto synthesizer = make_x11_synthesizer(shared_xvfb().display_name());
    ActionList actions{
        Action::mouse_move(0.0, 30, 30),   key(true, U'\u00E9'), Action::key(true, 0.0, Key::of(SpecialKey::ShiftL)),
        button(true, PointerButton::Left), key(true, U'X'),      Action::key(false, 3600.0, Key::of_char(U'X'))};
    StopFlag stop;
    std::thread stopper([&] {
        // Stop once everything before the hour-long wait has reached the window.
        while (window.typed_text().empty() || window.held_down().size() < 4)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.set();
    });
    PlaybackOutcome outcome = play(*synthesizer, actions, stop);
    stopper.join();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.total_actions_played, 5u);
    EXPECT_EQ(window.typed_text(), "\xC3\xA9X");
    EXPECT_EQ(window.held_down(), std::vector<unsigned>{});
    synthesizer.reset(); // gives back whatever is still borrowed
    EXPECT_FALSE(window.keyboard_has(XK_EACUTE));
}

// Quitting during a run abandons it: the program ends right after, so the borrowed keycode must
// be given back before abandon() returns, not by the synthesizer's thread later.
TEST(X11Synthesizer, AnAbandonedRunGivesTheKeymapBackBeforeItReturns) {
    TestWindow window(shared_xvfb().display_name(), 0, 0, 400, 300);
    auto synthesizer = make_x11_synthesizer(shared_xvfb().display_name());
    ActionList actions{Action::mouse_move(0.0, 30, 30), key(true, U'\u00E9'), key(false, U'\u00E9'),
                       Action::mouse_move(3600.0, 40, 40)};
    StopFlag stop;
    SystemClock clock;
    Player player(*synthesizer, clock, stop);
    std::thread worker([&] { player.play(actions, 1, [](const std::string&) {}); });
    while (window.typed_text().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    player.abandon();
    EXPECT_FALSE(window.keyboard_has(XK_EACUTE));
    stop.set();
    worker.join();
}

TEST(X11Synthesizer, CharactersAreTypedWithTheModifiersOfTheLayoutInForce) {
    test::PrivateXvfb xvfb; // a server of its own: its layout is changed
    std::string command = "setxkbmap -display " + xvfb.display_name() + " fr";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "setxkbmap could not set a French layout";
    TestWindow window(xvfb.display_name(), 0, 0, 300, 200);
    auto synthesizer = make_x11_synthesizer(xvfb.display_name());

    ActionList actions;
    type_text(actions, U"@2\u00E9\u20ACA"); // AltGr, Shift, plain, AltGr, Shift on the French layout
    StopFlag stop;
    play(*synthesizer, actions, stop);

    EXPECT_EQ(window.typed_text(), "@2\xC3\xA9\xE2\x82\xAC"
                                   "A");
    std::size_t key_downs = 0;
    for (const ReceivedEvent& e : window.events())
        key_downs += e.kind == ReceivedEvent::Kind::KeyDown;
    EXPECT_EQ(key_downs, 9u); // each modifier pressed around its key, no borrowed keycode
    EXPECT_EQ(window.held_down(), std::vector<unsigned>{});
}

TEST(X11Synthesizer, FollowsTheLocksThatItSetsItself) {
    test::PrivateXvfb xvfb; // a server of its own: Caps Lock is left as the run leaves it
    TestWindow window(xvfb.display_name(), 0, 0, 300, 200);
    auto synthesizer = make_x11_synthesizer(xvfb.display_name());
    auto tap = [&](const Key& key) {
        synthesizer->key(key, true);
        synthesizer->key(key, false);
    };
    // With Caps Lock on, B is the B key alone (Shift would make it b); off again, Shift and B.
    tap(Key::of(SpecialKey::CapsLock));
    tap(Key::of_char(U'B'));
    tap(Key::of(SpecialKey::CapsLock));
    tap(Key::of_char(U'B'));
    tap(Key::of_char(U'c'));
    synthesizer->finish();
    EXPECT_EQ(window.typed_text(), "BBc");
    EXPECT_EQ(window.held_down(), std::vector<unsigned>{});
}

TEST(X11Synthesizer, SameKeyFollowsTheLayout) {
    auto synthesizer = make_x11_synthesizer(shared_xvfb().display_name());
    EXPECT_TRUE(synthesizer->same_key(Key::of_char(U'a'), Key::of_char(U'A')));
    EXPECT_TRUE(synthesizer->same_key(Key::of_char(U'1'), Key::of_char(U'!')));
    EXPECT_FALSE(synthesizer->same_key(Key::of_char(U'a'), Key::of_char(U's')));
    EXPECT_TRUE(synthesizer->same_key(Key::of(SpecialKey::Shift), Key::of(SpecialKey::ShiftL)));
    EXPECT_FALSE(synthesizer->same_key(Key::of(SpecialKey::ShiftL), Key::of(SpecialKey::ShiftR)));
}

TEST(X11Synthesizer, UnavailableDisplayIsASynthesisError) {
    EXPECT_THROW(make_x11_synthesizer(":4093"), SynthesisError);
}

} // namespace
} // namespace mirvane
