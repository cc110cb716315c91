// Loading a script with Ctrl+O and replaying it into another client with F12; stopping an endless
// run with F10.
#include "e2e/session.h"

#include "scripts/script_file.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace mirvane::e2e {
namespace {

// Where the scripts put the pointer: inside the client's window.
constexpr int TARGET_X = CLIENT_X + 100, TARGET_Y = CLIENT_Y + 100;

Value record(double delay, const char* type, Object members = {}) {
    Object object{{"delay", delay}, {"type", type}};
    object.insert(object.end(), members.begin(), members.end());
    return object;
}

Value pointer(double delay, const char* type, const char* button = nullptr) {
    Object members{{"x", TARGET_X}, {"y", TARGET_Y}};
    if (button != nullptr)
        members.emplace_back("button", button);
    return record(delay, type, members);
}

// Key records as a recording of typing would hold them, with what the client must receive for each.
struct Typing {
    Array records;
    std::vector<std::string> expected;

    void key(bool press, const std::string& key, const std::string& keysym, const std::string& text = {}) {
        records.push_back(record(0.01, press ? "key_press" : "key_release", {{"key", key}}));
        expected.push_back(press ? "press " + keysym + " " + text : "release " + keysym);
    }
    void tap(const std::string& key, const std::string& keysym, const std::string& text) {
        this->key(true, key, keysym, text);
        this->key(false, key, keysym);
    }
};

void save_test_script(const std::string& path, const Array& records) {
    std::ofstream(path, std::ios::binary) << write_json(Value(records));
}

std::vector<ClientEvent> since(std::vector<ClientEvent> events, std::size_t first) {
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(std::min(first, events.size())));
    return events;
}

std::size_t count_of(const std::vector<ClientEvent>& events, const std::string& kind, const std::string& first_field) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const ClientEvent& e) {
        return e.kind == kind && !e.fields.empty() && e.fields[0] == first_field;
    }));
}

TEST_F(E2eSession, CtrlOLoadsAScriptThatF12ReplaysIntoTheFocusedClient) {
    // "Hello, é!": é is not on the server's US layout; the player maps a spare keycode for it.
    Typing typing;
    typing.key(true, "Key.shift", "Shift_L");
    typing.tap("H", "H", "H");
    typing.key(false, "Key.shift", "Shift_L");
    for (const char* letter : {"e", "l", "l", "o"})
        typing.tap(letter, letter, letter);
    typing.tap(",", "comma", ",");
    typing.tap("Key.space", "space", " ");
    typing.tap("é", "eacute", "é");
    typing.key(true, "Key.shift", "Shift_L");
    typing.tap("!", "exclam", "!");
    typing.key(false, "Key.shift", "Shift_L");

    Array script{pointer(0.2, "mouse_move"), pointer(0.05, "mouse_press", "left"),
                 pointer(0.05, "mouse_release", "left")};
    script.insert(script.end(), typing.records.begin(), typing.records.end());
    std::string path = temp_path("hello.json");
    save_test_script(path, script);
    ASSERT_NO_FATAL_FAILURE(choose_file("ctrl+o", "Charger un script Mirvane", path));

    ASSERT_TRUE(focus(client_window_));
    std::size_t before = client_events().size();
    auto replayed_keys = [&] {
        std::vector<std::string> keys = key_events(since(client_events(), before));
        std::erase_if(keys, [](const std::string& k) { return k.find(" F12") != std::string::npos; });
        return keys;
    };
    // F12 until the run types its first key: an F12 that comes while the script is still loading
    // is ignored, and one that comes while the run plays is too.
    bool started = false;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        ASSERT_TRUE(xdotool({"key", "F12"}));
        started = wait_until([&] { return !replayed_keys().empty(); }, 2s);
    }
    ASSERT_TRUE(started) << "F12 started no run";
    EXPECT_TRUE(wait_until([&] { return replayed_keys().size() >= typing.expected.size(); }, 10s))
        << "the client did not receive the script's keys";
    ASSERT_TRUE(wait_for_controls(false, 10s)) << "the run did not end";

    EXPECT_EQ(replayed_keys(), typing.expected);
    std::vector<ClientEvent> received = since(client_events(), before);
    const std::string tx = std::to_string(TARGET_X), ty = std::to_string(TARGET_Y);
    auto at = [&](const char* kind, std::vector<std::string> fields) {
        return std::any_of(received.begin(), received.end(),
                           [&](const ClientEvent& e) { return e.kind == kind && e.fields == fields; });
    };
    EXPECT_TRUE(at("motion", {tx, ty})) << "the pointer was not moved onto the client";
    EXPECT_TRUE(at("button_press", {"1", tx, ty}));
    EXPECT_TRUE(at("button_release", {"1", tx, ty}));
}

// The warning about a script that goes beyond the screen opens as the run starts and holds nothing
// up: the keys still reach the client that has the focus, a second F12 during the run is ignored,
// and closing the box starts nothing.
TEST_F(E2eSession, TheOffScreenWarningOpensAsTheRunStartsAndOneF12PlaysOnce) {
    Typing typing;
    for (const char* letter : {"a", "b", "c"})
        typing.tap(letter, letter, letter);
    Array script{pointer(0.05, "mouse_move")};
    script.insert(script.end(), typing.records.begin(), typing.records.end());
    // Beyond the screen's right edge, a second after the keys.
    script.push_back(record(1.0, "mouse_move", {{"x", 20000}, {"y", TARGET_Y}}));
    std::string path = temp_path("beyond.json");
    save_test_script(path, script);
    ASSERT_NO_FATAL_FAILURE(choose_file("ctrl+o", "Charger un script Mirvane", path));

    ASSERT_TRUE(focus(client_window_));
    std::size_t before = client_events().size();
    // What the run typed: not the hotkeys, nor the Return that closes the box.
    auto replayed_keys = [&] {
        std::vector<std::string> keys = key_events(since(client_events(), before));
        std::erase_if(keys, [](const std::string& k) {
            return k.find(" F12") != std::string::npos || k.find(" Return") != std::string::npos;
        });
        return keys;
    };
    // F12 until the run starts: one that comes while the script still loads is ignored.
    auto warned = [&] { return find_toplevel(x(), "Avertissement") != 0; };
    bool started = false;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        ASSERT_TRUE(xdotool({"key", "F12"}));
        started = wait_until([&] { return warned() || !replayed_keys().empty() || controls_busy(); }, 1s);
    }
    ASSERT_TRUE(wait_until(warned, 10s)) << "no warning";
    EXPECT_TRUE(wait_until([&] { return replayed_keys().size() >= typing.expected.size(); }, 10s))
        << "the run did not type into the client while the warning was open";
    // Again during the run's last pause, then OK on the warning (the box covers Mirvane's buttons:
    // the run's end is read once it is closed).
    ASSERT_TRUE(xdotool({"key", "F12"}));
    ASSERT_TRUE(focus(find_toplevel(x(), "Avertissement")));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(wait_until([&] { return find_toplevel(x(), "Avertissement") == 0; }, 10s));
    ASSERT_TRUE(wait_for_controls(false, 10s)) << "the run did not end";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(controls_busy()) << "another run started";
    EXPECT_EQ(replayed_keys(), typing.expected);
}

TEST_F(E2eSession, F10StopsAnEndlessRunAndLeavesNoKeyOrButtonHeld) {
    // Each pass holds Shift and the left button for most of its length.
    std::string path = temp_path("endless.json");
    save_test_script(path, {pointer(0.05, "mouse_move"), record(0.02, "key_press", {{"key", "Key.shift"}}),
                            pointer(0.02, "mouse_press", "left"), record(0.4, "key_release", {{"key", "Key.shift"}}),
                            pointer(0.01, "mouse_release", "left")});
    ASSERT_NO_FATAL_FAILURE(choose_file("ctrl+o", "Charger un script Mirvane", path));

    // Tick "Boucle Infinie": its indicator is the smallest of the four areas drawn in BUTTON_BG
    // (the two buttons, the repeat-count field and the indicator), a small square, once the window
    // is drawn again after the dialog. Once ticked, the repeat-count field is disabled.
    Box indicator;
    ASSERT_TRUE(wait_until(
        [&] {
            std::vector<Box> areas = areas_of(mirvane_screenshot(), BUTTON_BG, 50);
            if (areas.size() != 4)
                return false;
            indicator = areas.back();
            return indicator.width() <= 30 && std::abs(indicator.width() - indicator.height()) <= 4;
        },
        5s))
        << "the check box's indicator is not drawn";
    Geometry window = geometry_of(x(), mirvane_window_);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(window.x + indicator.centre_x()),
                         std::to_string(window.y + indicator.centre_y()), "click", "1"}));
    EXPECT_TRUE(wait_until([&] { return mirvane_screenshot().count(DISABLED_ENTRY_BG) >= 400; }, 5s))
        << "clicking the check box did not disable the repeat count";
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(TARGET_X), std::to_string(TARGET_Y)}));

    ASSERT_TRUE(focus(client_window_));
    std::size_t before = client_events().size();
    ASSERT_TRUE(xdotool({"key", "F12"}));
    EXPECT_TRUE(wait_until([&] { return count_of(since(client_events(), before), "button_press", "1") >= 3; }, 10s))
        << "the run did not go on beyond its second pass";
    ASSERT_TRUE(wait_until([&] { return !buttons_held(x()).empty() && !keys_held(x()).empty(); }, 5s))
        << "the run never held Shift and the left button";

    ASSERT_TRUE(xdotool({"key", "F10"}));
    ASSERT_TRUE(wait_for_controls(false, 5s)) << "F10 did not stop the endless run";
    EXPECT_EQ(keys_held(x()), std::vector<unsigned>{}) << "keycodes still held down";
    EXPECT_EQ(buttons_held(x()), std::vector<unsigned>{}) << "pointer buttons still held down";

    // The run is over: no further pass begins.
    std::size_t presses = count_of(client_events(), "button_press", "1");
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(count_of(client_events(), "button_press", "1"), presses) << "the run went on after F10";
    std::vector<ClientEvent> events = client_events();
    auto last_button = std::find_if(events.rbegin(), events.rend(), [](const ClientEvent& e) {
        return (e.kind == "button_press" || e.kind == "button_release") && e.fields[0] == "1";
    });
    ASSERT_NE(last_button, events.rend());
    EXPECT_EQ(last_button->kind, "button_release") << "the client never saw the left button go up";
}

} // namespace
} // namespace mirvane::e2e
