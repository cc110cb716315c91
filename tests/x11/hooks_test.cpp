// The real RECORD hooks on a private Xvfb, fed with XTest input from a connection of the test's own.
#include "engine/clock.h"
#include "engine/recorder.h"
#include "platform/x11/x11_backend.h"
#include "support/xvfb.h"

#include "hooks_injector.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirvane {
namespace {

// One quantum of the server's millisecond timestamps, plus the pairing of server time and
// monotonic clock at the hook's start.
constexpr double TIME_SLACK = 0.003;

using test::Injector;

std::string describe(const Action& action) {
    const Action::Compact& c = action.compact();
    std::string text(action_type_name(c.type));
    switch (c.type) {
    case ActionType::KeyPress:
    case ActionType::KeyRelease: {
        Value key = action.compact_key_value();
        return text + " " + (key.is_null() ? "null" : key.as_string());
    }
    case ActionType::MousePress:
    case ActionType::MouseRelease:
        text += " " + action.compact_button().text().as_string();
        break;
    case ActionType::MouseScroll:
        text += " " + std::to_string(c.dx) + " " + std::to_string(c.dy);
        break;
    case ActionType::MouseMove:
        break;
    }
    return text + " @" + std::to_string(c.x) + "," + std::to_string(c.y);
}

bool is_key_record(const Action& action) {
    ActionType type = action.compact().type;
    return type == ActionType::KeyPress || type == ActionType::KeyRelease;
}

// Events as the hooks report them, with their times, in arrival order.
struct Log {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<double> times;

    void add(std::string event, double time) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
        times.push_back(time);
    }
    KeyboardCallbacks keyboard() {
        return {[this](const Key& key, double t) { add("down " + text(key), t); },
                [this](const Key& key, double t) { add("up " + text(key), t); }};
    }
    PointerCallbacks pointer() {
        return {[this](std::int32_t x, std::int32_t y, double t) { add("move @" + at(x, y), t); },
                [this](std::int32_t x, std::int32_t y, ButtonName b, bool pressed, double t) {
                    add(std::string(pressed ? "press " : "release ") + b.text().as_string() + " @" + at(x, y), t);
                },
                [this](std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy, double t) {
                    add("scroll " + std::to_string(dx) + " " + std::to_string(dy) + " @" + at(x, y), t);
                }};
    }
    static std::string text(const Key& key) {
        Value v = key_text(key);
        return v.is_null() ? "null" : v.as_string();
    }
    static std::string at(std::int32_t x, std::int32_t y) { return std::to_string(x) + "," + std::to_string(y); }
};

const std::string& display_name() {
    return test::shared_xvfb().display_name();
}

TEST(X11Hooks, RecorderGetsPointerAndKeysWithPositionsButNoHotkey) {
    Injector inject(display_name());
    ASSERT_GE(inject.button_count(), 10) << "the server's pointer lacks buttons 8 to 10";
    const unsigned a = inject.code(XK_a), shift = inject.code(XK_Shift_L), f8 = inject.code(XK_F8);

    Recorder recorder;
    auto hook = make_x11_input_hook(display_name(), recorder.pointer_callbacks(), recorder.keyboard_callbacks());
    double start = monotonic_now();
    recorder.start(start);
    hook->start();

    inject.move(100, 200);
    inject.move(300, 400);
    for (unsigned button : {1u, 2u, 3u, 8u, 9u, 4u, 5u, 6u, 7u, 10u})
        inject.click(button);
    inject.move(310, 420);
    inject.tap(a);
    inject.key(shift, true);
    inject.tap(a);
    inject.key(shift, false);
    inject.tap(f8);
    inject.sync();
    double injected = monotonic_now();

    // Stopping delivers what the server still holds; nothing is logged after it.
    hook->stop();
    recorder.stop();

    std::vector<std::string> pointer_records, key_records;
    double elapsed = 0.0;
    auto records = recorder.snapshot();
    for (const Action& action : *records) {
        (is_key_record(action) ? key_records : pointer_records).push_back(describe(action));
        EXPECT_GE(action.compact().delay, 0.0);
        elapsed += action.compact().delay;
    }
    const std::vector<std::string> expected_pointer = {
        "mouse_move @100,200",         "mouse_move @300,400",           "mouse_press left @300,400",
        "mouse_release left @300,400", "mouse_press middle @300,400",   "mouse_release middle @300,400",
        "mouse_press right @300,400",  "mouse_release right @300,400",  "mouse_press x1 @300,400",
        "mouse_release x1 @300,400",   "mouse_press x2 @300,400",       "mouse_release x2 @300,400",
        "mouse_scroll 0 1 @300,400",   "mouse_scroll 0 -1 @300,400",    "mouse_scroll -1 0 @300,400",
        "mouse_scroll 1 0 @300,400",   "mouse_press button10 @300,400", "mouse_release button10 @300,400",
        "mouse_move @310,420",
    };
    const std::vector<std::string> expected_keys = {
        "key_press a", "key_release a", "key_press Key.shift", "key_press A", "key_release A", "key_release Key.shift",
    };
    EXPECT_EQ(pointer_records, expected_pointer);
    EXPECT_EQ(key_records, expected_keys);
    // The delays add up to the moment of the last event, which the injection bounds.
    EXPECT_LE(elapsed, injected - start + TIME_SLACK);
}

// Pointer and keyboard events come through one stream: a click followed at once by a key stays
// before it, whatever the delivery thread is doing. The callback is held on its first event while
// the whole sequence is injected, so that a back end that split the stream by device (and let the
// other device's events through meanwhile) would fail every time, not only under load.
TEST(X11Hooks, InterleavedPointerAndKeysAreRecordedInTheOrderTheyHappened) {
    Injector inject(display_name());
    const unsigned a = inject.code(XK_a), b = inject.code(XK_b);
    inject.move(0, 0);
    inject.sync();

    Recorder recorder;
    std::mutex gate;
    std::unique_lock closed(gate);
    std::atomic<bool> first{true};
    PointerCallbacks pointer = recorder.pointer_callbacks();
    auto log_move = pointer.on_move;
    pointer.on_move = [&](std::int32_t x, std::int32_t y, double t) {
        if (first.exchange(false))
            std::lock_guard wait_for_gate(gate);
        log_move(x, y, t);
    };
    auto hook = make_x11_input_hook(display_name(), pointer, recorder.keyboard_callbacks());
    recorder.start(monotonic_now());
    hook->start();

    std::vector<std::string> expected;
    for (int i = 1; i <= 50; ++i) {
        const std::string at = " @" + std::to_string(i) + "," + std::to_string(2 * i);
        inject.move(i, 2 * i);
        inject.click(1);
        inject.tap(a);
        inject.click(4);
        inject.key(b, true);
        inject.click(3);
        inject.key(b, false);
        expected.insert(expected.end(), {"mouse_move" + at, "mouse_press left" + at, "mouse_release left" + at,
                                         "key_press a", "key_release a", "mouse_scroll 0 1" + at, "key_press b",
                                         "mouse_press right" + at, "mouse_release right" + at, "key_release b"});
    }
    inject.sync();
    closed.unlock();
    hook->stop();
    recorder.stop();

    std::vector<std::string> recorded;
    auto records = recorder.snapshot();
    for (const Action& action : *records) {
        recorded.push_back(describe(action));
        EXPECT_GE(action.compact().delay, 0.0) << recorded.back();
    }
    EXPECT_EQ(recorded, expected);
}

TEST(X11Hooks, PointerEventsCarryTheirOwnServerTimeOnTheMonotonicClock) {
    Injector inject(display_name());
    Log log;
    auto hook = make_x11_input_hook(display_name(), log.pointer(), {});
    hook->start();

    // Each motion is bracketed by clock readings around its round trip; the pause between them
    // is what a clock read on arrival would blur when the server holds the data back.
    struct Bracket {
        double before, after;
    };
    std::vector<Bracket> brackets;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(15 * i));
        double before = monotonic_now();
        inject.move(10 + i, 20);
        inject.sync();
        brackets.push_back({before, monotonic_now()});
    }
    hook->stop();

    ASSERT_EQ(log.events.size(), brackets.size());
    for (std::size_t i = 0; i < brackets.size(); ++i) {
        SCOPED_TRACE(log.events[i]);
        EXPECT_EQ(log.events[i], "move @" + std::to_string(10 + i) + ",20");
        EXPECT_GE(log.times[i], brackets[i].before - TIME_SLACK);
        EXPECT_LE(log.times[i], brackets[i].after + TIME_SLACK);
        if (i > 0) {
            double gap = log.times[i] - log.times[i - 1];
            EXPECT_GE(gap, brackets[i].before - brackets[i - 1].after - 0.001);
            EXPECT_LE(gap, brackets[i].after - brackets[i - 1].before + 0.001);
        }
    }
}

TEST(X11Hooks, KeysAsTheLayoutAndModifiersGiveThem) {
    Injector inject(display_name());
    struct Case {
        std::vector<unsigned long> held; // pressed in order before the key, released after it
        unsigned long key;
        std::string expected; // the key as recorded, press and release alike
    };
    const Case cases[] = {
        {{}, XK_a, "a"},
        {{XK_Shift_L}, XK_a, "A"},
        {{XK_Control_L}, XK_a, "a"},
        {{}, XK_1, "1"},
        {{XK_Shift_R}, XK_1, "!"},
        {{}, XK_space, " "},
        {{}, XK_F8, "Key.f8"},
        {{XK_Shift_L}, XK_F8, "Key.f8"},
        {{XK_Control_L}, XK_F8, "Key.f8"},
        {{XK_Alt_L}, XK_F8, "Key.f8"},
        {{XK_Alt_L}, XK_Print, "Key.print_screen"}, // Sys_Req with Alt
        {{XK_Control_L}, XK_Pause, "Key.pause"},    // Break with Ctrl
        {{XK_Shift_L}, XK_Alt_L, "Key.alt"},        // Meta_L with Shift
        {{}, XK_Return, "Key.enter"},
        {{}, XK_Escape, "Key.esc"},
        {{}, XK_BackSpace, "Key.backspace"},
        {{}, XK_Delete, "Key.delete"},
        {{}, XK_Tab, "Key.tab"},
        {{}, XK_Page_Up, "Key.page_up"},
        {{}, XK_KP_Enter, "Key.kp_enter"},
        {{}, XK_KP_Prior, "Key.page_up"}, // the keypad without Num Lock
        {{}, XK_KP_Begin, "Key.kp_begin"},
        {{}, XK_Control_R, "Key.ctrl_r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::keysym_name(c.key));
        Log log;
        auto hook = make_x11_input_hook(display_name(), {}, log.keyboard());
        hook->start();
        for (unsigned long held : c.held)
            inject.key(inject.code(held), true);
        inject.tap(inject.code(c.key));
        for (auto it = c.held.rbegin(); it != c.held.rend(); ++it)
            inject.key(inject.code(*it), false);
        inject.sync();
        hook->stop();
        ASSERT_EQ(log.events.size(), 2 * c.held.size() + 2) << testing::PrintToString(log.events);
        EXPECT_EQ(log.events[c.held.size()], "down " + c.expected);
        EXPECT_EQ(log.events[c.held.size() + 1], "up " + c.expected);
    }
}

TEST(X11Hooks, CapsLockGivesCapitalsAndNumLockDigits) {
    Injector inject(display_name());
    const unsigned caps = inject.code(XK_Caps_Lock), a = inject.code(XK_a);
    const unsigned num = inject.code(XK_Num_Lock), kp_1 = inject.code(XK_KP_End);
    Log log;
    auto hook = make_x11_input_hook(display_name(), {}, log.keyboard());
    hook->start();
    for (unsigned code : {caps, a, caps, a, num, kp_1, num, kp_1})
        inject.tap(code);
    inject.sync();
    hook->stop();
    const std::vector<std::string> expected = {
        "down Key.caps_lock", "up Key.caps_lock", "down A",       "up A",
        "down Key.caps_lock", "up Key.caps_lock", "down a",       "up a",
        "down Key.num_lock",  "up Key.num_lock",  "down 1",       "up 1",
        "down Key.num_lock",  "up Key.num_lock",  "down Key.end", "up Key.end",
    };
    EXPECT_EQ(log.events, expected);
}

TEST(X11Hooks, HotkeyListenerObservesPressesOnly) {
    Injector inject(display_name());
    std::vector<std::string> presses;
    std::mutex mutex;
    KeyboardCallbacks hotkeys;
    hotkeys.on_key_press = [&](const Key& key, double) {
        std::lock_guard lock(mutex);
        presses.push_back(Log::text(key));
    };
    auto hook = make_x11_input_hook(display_name(), {}, hotkeys);
    hook->start();
    for (unsigned long key : {XK_F8, XK_F12, XK_F10})
        inject.tap(inject.code(key));
    inject.sync();
    hook->stop();
    EXPECT_EQ(presses, (std::vector<std::string>{"Key.f8", "Key.f12", "Key.f10"}));
}

TEST(X11Hooks, FrenchLayoutAndAReleaseThatOutlivesAKeymapChange) {
    Injector inject(display_name());
    const std::string setxkbmap = "setxkbmap -display " + display_name() + " ";
    const unsigned ad01 = inject.code(XK_q), ae01 = inject.code(XK_1), ae02 = inject.code(XK_2);
    const unsigned shift = inject.code(XK_Shift_L);
    Log log;
    auto hook = make_x11_input_hook(display_name(), {}, log.keyboard());
    hook->start();
    inject.key(ad01, true);
    inject.sync();
    if (std::system((setxkbmap + "fr 2>/dev/null").c_str()) != 0) {
        hook->stop();
        GTEST_SKIP() << "setxkbmap (package x11-xkb-utils) could not load the French layout";
    }
    inject.key(ad01, false); // pressed as q on the US layout
    inject.tap(ad01);
    inject.tap(ae02);
    inject.key(shift, true);
    inject.tap(ae02);
    inject.tap(ae01);
    inject.key(shift, false);
    inject.sync();
    hook->stop();
    EXPECT_EQ(std::system((setxkbmap + "us").c_str()), 0);

    const std::vector<std::string> expected = {
        "down q",         "up q",   "down a", "up a",   "down é", "up é",
        "down Key.shift", "down 2", "up 2",   "down 1", "up 1",   "up Key.shift",
    };
    EXPECT_EQ(log.events, expected);
}

TEST(X11Hooks, StopEndsDeliveryAndTheHookStartsAgain) {
    Injector inject(display_name());
    Log log;
    auto hook = make_x11_input_hook(display_name(), log.pointer(), {});
    hook->start();
    inject.move(1, 1);
    inject.sync();
    hook->stop();
    hook->stop();
    inject.move(2, 2);
    inject.sync();
    hook->start();
    inject.move(3, 3);
    inject.sync();
    hook.reset(); // the destructor stops
    inject.move(4, 4);
    inject.sync();
    EXPECT_EQ(log.events, (std::vector<std::string>{"move @1,1", "move @3,3"}));
}

TEST(X11Hooks, HeldUpCallbackGetsEveryEventInOrderAndStopDeliversTheRest) {
    // The callback is held on its first event until all the moves have been injected; it then
    // must see every one of them, in order, before stop() returns.
    constexpr int MOVES = 2000;
    Injector inject(display_name());
    inject.move(0, 0);
    inject.sync();
    std::mutex gate;
    std::unique_lock closed(gate);
    std::vector<std::pair<std::int32_t, std::int32_t>> seen; // only the delivery thread, until stop()
    PointerCallbacks callbacks;
    callbacks.on_move = [&](std::int32_t x, std::int32_t y, double) {
        if (seen.empty())
            std::lock_guard wait_for_gate(gate);
        seen.emplace_back(x, y);
    };
    auto hook = make_x11_input_hook(display_name(), callbacks, {});
    hook->start();
    for (int i = 0; i < MOVES; ++i)
        inject.move(1 + i % 500, 1 + i / 500);
    inject.sync();
    closed.unlock();
    hook->stop();
    ASSERT_EQ(seen.size(), std::size_t(MOVES));
    for (int i = 0; i < MOVES; ++i)
        EXPECT_EQ(seen[std::size_t(i)], std::make_pair(1 + i % 500, 1 + i / 500)) << "move " << i;
}

TEST(X11Hooks, StartFailsWithAReasonWhenTheDisplayCannotBeOpened) {
    Log log;
    auto hook = make_x11_input_hook(":999", log.pointer(), log.keyboard());
    try {
        hook->start();
        ADD_FAILURE() << "start() succeeded on a display that does not exist";
    } catch (const HookError& error) {
        EXPECT_EQ(std::string(error.what()), "impossible d'ouvrir l'affichage X :999");
    }
}

TEST(X11Hooks, StartFailsWithAReasonWhenTheServerHasNoRecordExtension) {
    test::PrivateXvfb server("1280x1024x24", {"-extension", "RECORD"});
    Log log;
    auto hook = make_x11_input_hook(server.display_name(), log.pointer(), log.keyboard());
    try {
        hook->start();
        ADD_FAILURE() << "start() succeeded without RECORD";
    } catch (const HookError& error) {
        EXPECT_EQ(std::string(error.what()), "l'extension RECORD n'est pas disponible sur ce serveur X");
    }
}

} // namespace
} // namespace mirvane
