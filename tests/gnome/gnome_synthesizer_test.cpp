// Playback through GNOME's remote desktop into a native Wayland client (wev), on a private
// headless GNOME session: where the pointer lands, which buttons, wheel steps and keys arrive, what
// the layout cannot type, and that the session is open only while a synthesizer lives.
#include "engine/clock.h"
#include "engine/player.h"
#include "gnome/gnome_session.h"
#include "gnome/wev_client.h"
#include "platform/gnome/gnome_backend.h"
#include "scripts/script_file.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace mirvane {
namespace {

using namespace std::chrono_literals;
using test::WaylandEvent;

// The remote desktop sessions that Mutter has open.
int open_remote_desktop_sessions() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return -1;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const char* xml = nullptr;
    int count = -1;
    if (sd_bus_call_method(bus, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop/Session",
                           "org.freedesktop.DBus.Introspectable", "Introspect", &error, &reply, "") >= 0 &&
        sd_bus_message_read(reply, "s", &xml) >= 0) {
        count = 0;
        for (const char* p = xml; (p = std::strstr(p, "<node name=")) != nullptr; ++p)
            ++count;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return count;
}

class GnomeSynthesizer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = test::PrivateGnomeSession::missing_programs();
        if (!missing.empty())
            GTEST_SKIP() << "a private GNOME session needs " << missing
                         << " (Debian packages mutter, pipewire, wireplumber, xwayland, wev)";
        char folder[] = "/tmp/mirvane-gnome-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        session_ = std::make_unique<test::PrivateGnomeSession>(folder_);
        wev_ = std::make_unique<test::WevClient>(session_->environment(), folder_ + "/wev.log");
        ASSERT_TRUE(wev_->wait_for_focus(20s)) << "wev got no keyboard focus:\n" << wev_->log();
    }

    void TearDown() override {
        wev_.reset();
        session_.reset();
        if (!folder_.empty() && !HasFailure())
            std::filesystem::remove_all(folder_);
    }

    ActionList script(const std::string& json) {
        std::string path = folder_ + "/script.json";
        std::ofstream(path) << json;
        return load_script_file(path);
    }

    // Plays `actions` once through a new synthesizer, as a playback run does.
    PlaybackOutcome play(const ActionList& actions, StopFlag& stop) {
        std::unique_ptr<InputSynthesizer> synthesizer = make_gnome_synthesizer("");
        SystemClock clock;
        Player player(*synthesizer, clock, stop);
        return player.play(actions, 1, [](const std::string&) {});
    }

    // wev's events from the first motion on, once `enough` holds for them (or after 10 s).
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

    std::vector<WaylandEvent> motions() const {
        std::vector<WaylandEvent> moves;
        for (const WaylandEvent& e : wev_->events())
            if (e.kind == WaylandEvent::Kind::Motion)
                moves.push_back(e);
        return moves;
    }

    std::string folder_;
    std::unique_ptr<test::PrivateGnomeSession> session_;
    std::unique_ptr<test::WevClient> wev_;
};

// "press a a": the keysym and, on a press, the text typed when it is printable.
std::vector<std::string> key_lines(const std::vector<WaylandEvent>& events) {
    std::vector<std::string> lines;
    for (const WaylandEvent& e : events) {
        if (e.kind != WaylandEvent::Kind::Key)
            continue;
        std::string line = (e.pressed ? "press " : "release ") + e.keysym;
        if (e.pressed && !e.text.empty() && static_cast<unsigned char>(e.text[0]) >= 0x20)
            line += " " + e.text;
        lines.push_back(line);
    }
    return lines;
}

TEST_F(GnomeSynthesizer, AScriptArrivesInANativeWaylandClient) {
    // Mutter's keymap without GNOME Shell is the US layout: it has no dead keys and no é.
    ActionList actions = script(R"([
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
    const auto [left, top] = window_origin();
    const std::size_t moves_before = motions().size();
    StopFlag stop;
    PlaybackOutcome outcome = play(actions, stop);
    EXPECT_FALSE(outcome.stopped);
    // The dead key's press and the é's press: nothing to type them with on this layout.
    EXPECT_EQ(outcome.not_played, 2u);

    const std::vector<std::string> expected_keys = {
        "press a a", "release a", "press Shift_L", "press A A", "release A", "release Shift_L",
        // B alone: Shift is added for the press only, as on X11.
        "press Shift_L", "press B B", "release Shift_L", "release b", "press Return", "release Return"};
    std::vector<WaylandEvent> events =
        received([&](const auto& events) { return key_lines(events).size() >= expected_keys.size(); });
    EXPECT_EQ(key_lines(events), expected_keys) << wev_->log();

    // Positions are relative to wev's window.
    std::vector<WaylandEvent> moves = motions();
    moves.erase(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(moves_before));
    ASSERT_EQ(moves.size(), 2u) << wev_->log();
    EXPECT_EQ(moves[0].x + left, 600);
    EXPECT_EQ(moves[0].y + top, 300);
    EXPECT_EQ(moves[1].x + left, 700);
    EXPECT_EQ(moves[1].y + top, 420);

    std::vector<std::string> pointer;
    for (const WaylandEvent& e : events) {
        if (e.kind == WaylandEvent::Kind::Button)
            pointer.push_back(std::string(e.pressed ? "press " : "release ") + std::to_string(e.code));
        if (e.kind == WaylandEvent::Kind::Axis)
            pointer.push_back((e.code == 0 ? "vertical " : "horizontal ") + std::string(e.value < 0 ? "-" : "+"));
    }
    EXPECT_EQ(pointer,
              (std::vector<std::string>{"press 272", "release 272", "vertical -", "vertical -", "horizontal -"}));
}

TEST_F(GnomeSynthesizer, AStoppedRunLetsGoOfWhatItHoldsAndTheSessionIsOpenOnlyWhileItRuns) {
    ASSERT_EQ(open_remote_desktop_sessions(), 1) << "the session's own devices";
    ActionList actions = script(R"([
        {"delay": 0, "type": "mouse_move", "x": 640, "y": 360},
        {"delay": 0.01, "type": "key_press", "key": "Key.shift"},
        {"delay": 0.01, "type": "mouse_press", "x": 640, "y": 360, "button": "right"},
        {"delay": 60, "type": "key_release", "key": "Key.shift"},
        {"delay": 0.01, "type": "mouse_release", "x": 640, "y": 360, "button": "right"}
    ])");
    StopFlag stop;
    PlaybackOutcome outcome;
    std::thread run([&] { outcome = play(actions, stop); });
    bool held = e2e::wait_until(
        [&] {
            auto events = wev_->events();
            return std::any_of(events.begin(), events.end(),
                               [](const WaylandEvent& e) { return e.kind == WaylandEvent::Kind::Button; });
        },
        10s);
    EXPECT_TRUE(held) << wev_->log();
    EXPECT_EQ(open_remote_desktop_sessions(), 2) << "the run's session";
    stop.set();
    run.join();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(open_remote_desktop_sessions(), 1) << "the run's session outlived it";

    std::vector<WaylandEvent> events = received([](const auto& events) {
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
        << wev_->log();
}

} // namespace
} // namespace mirvane
