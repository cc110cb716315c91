// The low-level hooks, fed with injected input: every event is recorded, in order, with its
// position or its key's text form.
#include "win_test_support.h"

#include <mutex>

namespace mirvane::test {
namespace {

TEST(WinHooks, RecordEveryInjectedEventInOrder) {
    struct Case {
        std::vector<INPUT> events;
        std::vector<std::string> records;
    };
    const std::vector<Case> cases = {
        {{move_event(100, 200), move_event(0, 0), move_event(1279, 1023), move_event(641, 333)},
         {"mouse_move 100 200", "mouse_move 0 0", "mouse_move 1279 1023", "mouse_move 641 333"}},
        {{mouse_event_of(MOUSEEVENTF_LEFTDOWN), mouse_event_of(MOUSEEVENTF_LEFTUP),
          mouse_event_of(MOUSEEVENTF_RIGHTDOWN), mouse_event_of(MOUSEEVENTF_RIGHTUP),
          mouse_event_of(MOUSEEVENTF_MIDDLEDOWN), mouse_event_of(MOUSEEVENTF_MIDDLEUP),
          mouse_event_of(MOUSEEVENTF_XDOWN, XBUTTON1), mouse_event_of(MOUSEEVENTF_XUP, XBUTTON1),
          mouse_event_of(MOUSEEVENTF_XDOWN, XBUTTON2), mouse_event_of(MOUSEEVENTF_XUP, XBUTTON2)},
         {"mouse_press 641 333 left", "mouse_release 641 333 left", "mouse_press 641 333 right",
          "mouse_release 641 333 right", "mouse_press 641 333 middle", "mouse_release 641 333 middle",
          "mouse_press 641 333 x1", "mouse_release 641 333 x1", "mouse_press 641 333 x2", "mouse_release 641 333 x2"}},
        // One record per wheel step of 120; a finer wheel's parts add up to a step.
        {{mouse_event_of(MOUSEEVENTF_WHEEL, 120), mouse_event_of(MOUSEEVENTF_WHEEL, -240),
          mouse_event_of(MOUSEEVENTF_HWHEEL, 120), mouse_event_of(MOUSEEVENTF_HWHEEL, -120),
          mouse_event_of(MOUSEEVENTF_WHEEL, 60), mouse_event_of(MOUSEEVENTF_WHEEL, 60)},
         {"mouse_scroll 641 333 0 1", "mouse_scroll 641 333 0 -1", "mouse_scroll 641 333 0 -1",
          "mouse_scroll 641 333 1 0", "mouse_scroll 641 333 -1 0", "mouse_scroll 641 333 0 1"}},
        {{key_event('A', false), key_event('A', true)}, {"key_press a", "key_release a"}},
        {{key_event(VK_LSHIFT, false), key_event('A', false), key_event('A', true), key_event('1', false),
          key_event('1', true), key_event(VK_LSHIFT, true)},
         {"key_press Key.shift", "key_press A", "key_release A", "key_press !", "key_release !",
          "key_release Key.shift"}},
        // Ctrl does not turn a letter into a control character.
        {{key_event(VK_LCONTROL, false), key_event('C', false), key_event('C', true), key_event(VK_LCONTROL, true)},
         {"key_press Key.ctrl", "key_press c", "key_release c", "key_release Key.ctrl"}},
        // Characters the layout lacks come as themselves, one record for a surrogate pair.
        {{unicode_event(0xE9, false), unicode_event(0xE9, true), unicode_event(0xD83D, false),
          unicode_event(0xDE00, false), unicode_event(0xD83D, true), unicode_event(0xDE00, true)},
         {"key_press é", "key_release é", "key_press 😀", "key_release 😀"}},
        // The hotkeys are left out of recordings; the keys around them are not.
        {{key_event(VK_F7, false), key_event(VK_F7, true), key_event(VK_F8, false), key_event(VK_F8, true),
          key_event(VK_F12, false), key_event(VK_F12, true), key_event(VK_F10, false), key_event(VK_F10, true)},
         {"key_press Key.f7", "key_release Key.f7"}},
        {{key_event(VK_RETURN, false), key_event(VK_RETURN, true), key_event(VK_RETURN, false, KEYEVENTF_EXTENDEDKEY),
          key_event(VK_RETURN, true, KEYEVENTF_EXTENDEDKEY), key_event(VK_SPACE, false), key_event(VK_SPACE, true),
          key_event(VK_RCONTROL, false, KEYEVENTF_EXTENDEDKEY), key_event(VK_RCONTROL, true, KEYEVENTF_EXTENDEDKEY),
          key_event(VK_NEXT, false, KEYEVENTF_EXTENDEDKEY), key_event(VK_NEXT, true, KEYEVENTF_EXTENDEDKEY)},
         {"key_press Key.enter", "key_release Key.enter", "key_press Key.kp_enter", "key_release Key.kp_enter",
          "key_press  ", "key_release  ", "key_press Key.ctrl_r", "key_release Key.ctrl_r", "key_press Key.page_down",
          "key_release Key.page_down"}},
        // The Ctrl that a layout's AltGr sends with Right Alt is not a key of its own.
        {{key_event(VK_LCONTROL, false, 0, 0x21D), key_event(VK_RMENU, false, KEYEVENTF_EXTENDEDKEY),
          key_event(VK_LCONTROL, true, 0, 0x21D), key_event(VK_RMENU, true, KEYEVENTF_EXTENDEDKEY),
          key_event(VK_RMENU, false, KEYEVENTF_EXTENDEDKEY), key_event(VK_RMENU, true, KEYEVENTF_EXTENDEDKEY)},
         {"key_press Key.alt_gr", "key_release Key.alt_gr", "key_press Key.alt_r", "key_release Key.alt_r"}},
    };

    Recording recording;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        inject(c.events);
        expected.insert(expected.end(), c.records.begin(), c.records.end());
        // Checked after each group, while Wine still has the pointer where it was sent.
        ASSERT_EQ(recording.lines(expected.size()), expected);
    }
    for (double delay : recording.delays())
        EXPECT_GE(delay, 0.0);
}

// Clicks and keys sent in one stream, each key right behind a click, come back in that order: the
// pointer's and the keyboard's hooks share one thread.
TEST(WinHooks, InterleavedPointerAndKeysKeepTheirOrder) {
    Recording recording;
    std::vector<INPUT> events;
    std::vector<std::string> expected;
    for (int i = 1; i <= 20; ++i) {
        const std::string at = " " + std::to_string(10 * i) + " " + std::to_string(5 * i);
        events.insert(events.end(), {move_event(10 * i, 5 * i), mouse_event_of(MOUSEEVENTF_LEFTDOWN),
                                     mouse_event_of(MOUSEEVENTF_LEFTUP), key_event('A', false), key_event('A', true),
                                     mouse_event_of(MOUSEEVENTF_WHEEL, 120), key_event('B', false),
                                     mouse_event_of(MOUSEEVENTF_RIGHTDOWN), mouse_event_of(MOUSEEVENTF_RIGHTUP),
                                     key_event('B', true)});
        expected.insert(expected.end(),
                        {"mouse_move" + at, "mouse_press" + at + " left", "mouse_release" + at + " left", "key_press a",
                         "key_release a", "mouse_scroll" + at + " 0 1", "key_press b", "mouse_press" + at + " right",
                         "mouse_release" + at + " right", "key_release b"});
    }
    inject(events);
    EXPECT_EQ(recording.lines(expected.size()), expected);
    for (double delay : recording.delays())
        EXPECT_GE(delay, 0.0);
}

TEST(WinHooks, EventTimesLieOnTheMonotonicClock) {
    std::mutex mutex;
    std::vector<double> times;
    auto note = [&](double time) {
        std::lock_guard lock(mutex);
        times.push_back(time);
    };
    auto hook =
        make_win_input_hook(PointerCallbacks{[&](std::int32_t, std::int32_t, double time) { note(time); }, {}, {}}, {});
    hook->start();
    const double before = monotonic_now();
    inject({move_event(10, 10), move_event(20, 20), move_event(30, 30)});
    const double after = monotonic_now();
    hook->stop();

    ASSERT_EQ(times.size(), 3u);
    // Each time is read from the event's own tick count, which counts whole milliseconds.
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_GE(times[i], before - 0.002) << i;
        EXPECT_LE(times[i], after) << i;
        if (i > 0) {
            EXPECT_GE(times[i], times[i - 1]) << i;
        }
    }
}

TEST(WinHooks, CallBackOnTheirOwnThreadAndNotAfterStop) {
    std::atomic<int> moves{0};
    std::atomic<bool> on_caller_thread{false};
    const auto caller = std::this_thread::get_id();
    PointerCallbacks pointer;
    pointer.on_move = [&](std::int32_t, std::int32_t, double) {
        on_caller_thread = std::this_thread::get_id() == caller;
        ++moves;
    };
    auto hook = make_win_input_hook(pointer, {});
    hook->start();
    inject({move_event(5, 5)});
    hook->stop();
    EXPECT_EQ(moves, 1);
    EXPECT_FALSE(on_caller_thread);

    inject({move_event(6, 6)});
    EXPECT_EQ(moves, 1);

    // A stopped hook starts again, and stop() is idempotent.
    hook->start();
    inject({move_event(7, 7)});
    hook->stop();
    hook->stop();
    EXPECT_EQ(moves, 2);
}

// The hotkeys are watched with a keyboard hook of its own, which sees key presses only and leaves
// them to the rest: a recording running at the same time sees them too (and leaves them out).
TEST(WinHooks, HotkeyHookObservesPressesWithoutConsumingThem) {
    std::mutex mutex;
    std::vector<std::string> seen;
    KeyboardCallbacks presses;
    presses.on_key_press = [&](const Key& key, double) {
        std::lock_guard lock(mutex);
        seen.push_back(key_text(key).as_string());
    };
    auto hotkeys = make_win_input_hook({}, presses);
    hotkeys->start();
    Recording recording;
    inject({key_event(VK_LSHIFT, false), key_event(VK_F8, false), key_event(VK_F8, true), key_event(VK_LSHIFT, true),
            key_event(VK_F12, false), key_event(VK_F12, true)});
    EXPECT_EQ(recording.lines(2), (std::vector<std::string>{"key_press Key.shift", "key_release Key.shift"}));
    hotkeys->stop();
    EXPECT_EQ(seen, (std::vector<std::string>{"Key.shift", "Key.f8", "Key.f12"}));
}

} // namespace
} // namespace mirvane::test
