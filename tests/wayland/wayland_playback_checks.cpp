#include "wayland/wayland_playback_checks.h"

#include "engine/clock.h"
#include "scripts/script_file.h"

#include <algorithm>
#include <filesystem>
#include <thread>

namespace mirvane::test {
namespace {

// The buttons and wheel steps among `events`, as "press 272", "vertical -"...
std::vector<std::string> pointer_lines(const std::vector<WaylandEvent>& events) {
    std::vector<std::string> lines;
    for (const WaylandEvent& e : events) {
        if (e.kind == WaylandEvent::Kind::Button)
            lines.push_back(std::string(e.pressed ? "press " : "release ") + std::to_string(e.code));
        if (e.kind == WaylandEvent::Kind::Axis)
            lines.push_back((e.code == 0 ? "vertical " : "horizontal ") + std::string(e.value < 0   ? "-"
                                                                                      : e.value > 0 ? "+"
                                                                                                    : "0"));
    }
    return lines;
}

} // namespace

void check_a_script_arrives(WaylandSessionTest& session, const PlayFunction& play, double move_tolerance,
                            bool adds_missing_keys) {
    ActionList actions = read_script(R"([
        {"delay": 0, "type": "mouse_move", "x": 600, "y": 300},
        {"delay": 0.02, "type": "mouse_move", "x": 700, "y": 420},
        {"delay": 0.02, "type": "mouse_press", "x": 700, "y": 420, "button": "left"},
        {"delay": 0.02, "type": "mouse_release", "x": 700, "y": 420, "button": "left"},
        {"delay": 0.02, "type": "mouse_scroll", "x": 700, "y": 420, "dx": -1, "dy": 2},
        {"delay": 0.02, "type": "key_press", "key": "a"},
        {"delay": 0.01, "type": "key_release", "key": "a"},
        {"delay": 0.01, "type": "key_press", "key": "Key.shift"},
        {"delay": 0.01, "type": "key_press", "key": "A"},
        {"delay": 0.01, "type": "key_release", "key": "A"},
        {"delay": 0.01, "type": "key_release", "key": "Key.shift"},
        {"delay": 0.01, "type": "key_press", "key": "B"},
        {"delay": 0.01, "type": "key_release", "key": "B"},
        {"delay": 0.01, "type": "key_press", "key": "Key.dead_acute"},
        {"delay": 0.01, "type": "key_release", "key": "Key.dead_acute"},
        {"delay": 0.01, "type": "key_press", "key": "é"},
        {"delay": 0.01, "type": "key_release", "key": "é"},
        {"delay": 0.01, "type": "key_press", "key": "Key.enter"},
        {"delay": 0.01, "type": "key_release", "key": "Key.enter"}
    ])");
    const auto [left, top] = session.window_origin();
    const std::size_t moves_before = session.motions().size();
    StopFlag stop;
    PlaybackOutcome outcome = play(actions, stop);
    EXPECT_FALSE(outcome.stopped);
    // The dead key's press and the é's press: nothing to type them with on this layout.
    EXPECT_EQ(outcome.not_played, adds_missing_keys ? 0u : 2u);

    std::vector<std::string> expected_keys = {"press a a", "release a", "press Shift_L", "press A A", "release A",
                                              "release Shift_L",
                                              // B alone: Shift is added for the press only, as on X11.
                                              "press Shift_L", "press B B", "release Shift_L", "release b"};
    if (adds_missing_keys)
        expected_keys.insert(expected_keys.end(),
                             {"press dead_acute", "release dead_acute", "press eacute é", "release eacute"});
    expected_keys.insert(expected_keys.end(), {"press Return", "release Return"});
    std::vector<WaylandEvent> events =
        session.received([&](const auto& events) { return key_lines(events).size() >= expected_keys.size(); });
    EXPECT_EQ(key_lines(events), expected_keys) << session.wev().log();

    // In the compositor's logical pixels; wev's positions are relative to its window.
    std::vector<WaylandEvent> moves = session.motions();
    moves.erase(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(moves_before));
    ASSERT_EQ(moves.size(), 2u) << session.wev().log();
    EXPECT_NEAR(moves[0].x + left, 600, move_tolerance);
    EXPECT_NEAR(moves[0].y + top, 300, move_tolerance);
    EXPECT_NEAR(moves[1].x + left, 700, move_tolerance);
    EXPECT_NEAR(moves[1].y + top, 420, move_tolerance);

    EXPECT_EQ(pointer_lines(events),
              (std::vector<std::string>{"press 272", "release 272", "vertical -", "vertical -", "horizontal -"}));
}

void check_a_stopped_run_lets_go(WaylandSessionTest& session, const PlayFunction& play,
                                 const std::function<void()>& while_held, const std::function<void()>& after_stop) {
    ActionList actions = read_script(R"([
        {"delay": 0, "type": "mouse_move", "x": 640, "y": 360},
        {"delay": 0.01, "type": "key_press", "key": "Key.shift"},
        {"delay": 0.01, "type": "mouse_press", "x": 640, "y": 360, "button": "right"},
        {"delay": 60, "type": "key_release", "key": "Key.shift"},
        {"delay": 0.01, "type": "mouse_release", "x": 640, "y": 360, "button": "right"}
    ])");
    StopFlag stop;
    PlaybackOutcome outcome;
    std::thread run([&] { outcome = play(actions, stop); });
    const bool held = e2e::wait_until(
        [&] {
            auto events = session.wev().events();
            return std::any_of(events.begin(), events.end(),
                               [](const WaylandEvent& e) { return e.kind == WaylandEvent::Kind::Button; });
        },
        10s);
    EXPECT_TRUE(held) << session.wev().log();
    while_held();
    stop.set();
    run.join();
    EXPECT_TRUE(outcome.stopped);
    after_stop();

    std::vector<WaylandEvent> events = session.received([](const auto& events) {
        return std::count_if(events.begin(), events.end(), [](const WaylandEvent& e) {
                   return (e.kind == WaylandEvent::Kind::Button || e.kind == WaylandEvent::Kind::Key) && !e.pressed;
               }) >= 2;
    });
    std::vector<std::string> held_and_released;
    for (const WaylandEvent& e : events) {
        if (e.kind == WaylandEvent::Kind::Button)
            held_and_released.push_back(std::string(e.pressed ? "press " : "release ") + std::to_string(e.code));
        if (e.kind == WaylandEvent::Kind::Key)
            held_and_released.push_back(std::string(e.pressed ? "press " : "release ") + e.keysym);
    }
    EXPECT_EQ(held_and_released,
              (std::vector<std::string>{"press Shift_L", "press 273", "release 273", "release Shift_L"}))
        << session.wev().log();
}

void check_no_combination_reaches_the_session(WaylandSessionTest& session, const PlayFunction& play,
                                              const std::vector<SessionKeyCase>& cases) {
    ActionList actions;
    std::uint64_t refused = 0;
    std::size_t sent = 0;
    for (const SessionKeyCase& c : cases) {
        for (const Action& a : c.actions) {
            actions.push_back(a);
            sent += a.compact().type == ActionType::KeyPress;
        }
        refused += c.refused;
        sent -= c.refused;
    }
    StopFlag stop;
    PlaybackOutcome outcome = play(actions, stop);
    EXPECT_EQ(outcome.not_played, refused);
    EXPECT_EQ(outcome.total_actions_played, actions.size());

    auto presses = [](const std::vector<WaylandEvent>& events) {
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const WaylandEvent& e) {
            return e.kind == WaylandEvent::Kind::Key && e.pressed;
        }));
    };
    std::vector<WaylandEvent> events = session.received([&](const auto& events) { return presses(events) >= sent; });
    EXPECT_EQ(presses(events), sent) << session.wev().log();
    for (const WaylandEvent& e : events)
        EXPECT_FALSE(e.kind == WaylandEvent::Kind::Key &&
                     (e.keysym.starts_with("XF86Switch_VT") || e.keysym == "Terminate_Server"))
            << e.keysym;
}

PlaybackOutcome play_once(InputSynthesizer& synthesizer, const ActionList& actions, StopFlag& stop) {
    SystemClock clock;
    Player player(synthesizer, clock, stop);
    return player.play(actions, 1, [](const std::string&) {});
}

std::size_t open_sockets() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        count += std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:");
    }
    return count;
}

HeldShiftRun::HeldShiftRun(const WaylandSessionTest& session, const PlayFunction& play, bool moving) {
    std::string script = R"([{"delay": 0, "type": "key_press", "key": "Key.shift"})";
    for (int i = 0; moving && i < 3600 * 20; ++i)
        script +=
            R"(, {"delay": 0.05, "type": "mouse_move", "x": )" + std::to_string(600 + i % 2 * 10) + R"(, "y": 300})";
    script += R"(, {"delay": 3600, "type": "key_release", "key": "Key.shift"}])";
    const ActionList actions = read_script(script);
    thread_ = std::thread([this, play, actions] {
        outcome_ = play(actions, stop_);
        ended_at_ = monotonic_now();
    });
    const bool pressed = e2e::wait_until(
        [&] {
            auto lines = key_lines(session.wev().events());
            return std::find(lines.begin(), lines.end(), "press Shift_L") != lines.end();
        },
        10s);
    EXPECT_TRUE(pressed) << session.wev().log();
}

bool HeldShiftRun::ends_within(std::chrono::milliseconds timeout) const {
    return e2e::wait_until([&] { return ended_at_ != 0.0; }, timeout);
}

void HeldShiftRun::finish() {
    if (!thread_.joinable())
        return;
    stop_.set();
    thread_.join();
}

} // namespace mirvane::test
