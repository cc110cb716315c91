// The SendInput synthesizer, watched by the back end's own hooks: a replayed script gives the
// hooks the events it was recorded from.
#include "engine/key_codes.h"
#include "engine/player.h"
#include "platform/win/win_hook_thread.h"
#include "support/session_key_scripts.h"
#include "win_test_support.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <mutex>

namespace mirvane::test {
namespace {

// What a keyboard hook saw, hotkeys included: "down Key.f8", "up a".
class KeyLog {
public:
    KeyLog()
        : hook_(make_win_input_hook({}, KeyboardCallbacks{[this](const Key& key, double) { add("down", key); },
                                                          [this](const Key& key, double) { add("up", key); }})) {
        hook_->start();
    }
    std::vector<std::string> lines() {
        hook_->stop();
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    void add(const char* what, const Key& key) {
        Value text = key_text(key);
        std::lock_guard lock(mutex_);
        lines_.push_back(std::string(what) + " " + (text.is_string() ? text.as_string() : "null"));
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::unique_ptr<InputHook> hook_;
};

ActionList script() {
    ActionList actions = {
        Action::mouse_move(0.0, 300, 400),
        Action::mouse_button(true, 0.0, 300, 400, ButtonName::of(PointerButton::Left)),
        Action::mouse_button(false, 0.0, 300, 400, ButtonName::of(PointerButton::Left)),
        Action::mouse_move(0.001, 1, 2),
    };
    for (PointerButton button : {PointerButton::Right, PointerButton::Middle, PointerButton::X1, PointerButton::X2}) {
        actions.push_back(Action::mouse_button(true, 0.0, 1, 2, ButtonName::of(button)));
        actions.push_back(Action::mouse_button(false, 0.0, 1, 2, ButtonName::of(button)));
    }
    for (auto [dx, dy] : {std::pair{0, 1}, {0, -1}, {1, 0}, {-1, 0}})
        actions.push_back(Action::mouse_scroll(0.0, 1, 2, dx, dy));
    // Characters typed with the modifiers the script holds, characters that need modifiers it does
    // not hold ("!" and "A" alone), characters the layout lacks, special keys. "+" presses, "-"
    // releases.
    for (const char* step :
         {"+Key.shift", "+A",          "-A",          "-Key.shift",   "+a",          "-a",         "+Key.ctrl",
          "+c",         "-c",          "-Key.ctrl",   "+!",           "-!",          "+A",         "-A",
          "+é",         "-é",          "+😀",          "-😀",           "+Key.enter",  "-Key.enter", "+Key.f5",
          "-Key.f5",    "+Key.ctrl_r", "-Key.ctrl_r", "+Key.page_up", "-Key.page_up"})
        actions.push_back(Action::key(step[0] == '+', 0.0, *parse_key(Value(step + 1))));
    return actions;
}

TEST(WinSynthesizer, ReplayedScriptGivesTheHooksTheSameEvents) {
    ActionList actions = script();
    std::vector<std::string> expected;
    for (const Action& record : actions)
        expected.push_back(describe(record));

    Recording recording;
    auto synthesizer = make_win_synthesizer();
    SystemClock clock;
    StopFlag stop;
    Player player(*synthesizer, clock, stop);
    PlaybackOutcome outcome = player.play(actions, 1, [](const std::string&) {});
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.total_actions_played, actions.size());
    EXPECT_EQ(recording.lines(expected.size()), expected);
}

TEST(WinSynthesizer, StopReleasesHeldKeysAndButtons) {
    ActionList actions = {
        Action::key(true, 0.0, Key::of(SpecialKey::ShiftR)),
        Action::mouse_button(true, 0.0, 0, 0, ButtonName::of(PointerButton::Left)),
        Action::key(true, 0.0, Key::of_char(U'Z')),
        Action::mouse_button(true, 0.0, 0, 0, ButtonName::of(PointerButton::X2)),
        Action::mouse_move(60.0, 9, 9), // a long wait, cut short by the stop
    };
    Recording recording;
    auto synthesizer = make_win_synthesizer();
    synthesizer->move_to(0, 0);
    SystemClock clock;
    StopFlag stop;
    Player player(*synthesizer, clock, stop);
    PlaybackOutcome outcome;
    std::thread worker([&] { outcome = player.play(actions, 1, [](const std::string&) {}); });
    const std::vector<std::string> pressed = recording.lines(5);
    stop.set();
    worker.join();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(pressed.size(), 5u);
    EXPECT_EQ(recording.lines(9),
              (std::vector<std::string>{"mouse_move 0 0", "key_press Key.shift_r", "mouse_press 0 0 left",
                                        "key_press Z", "mouse_press 0 0 x2", "mouse_release 0 0 x2", "key_release Z",
                                        "mouse_release 0 0 left", "key_release Key.shift_r"}));
}

// A character goes by the key that types it with the modifiers held now, so that shortcuts such as
// Ctrl+C reach programs as keys; a character that those modifiers do not give goes as itself
// (VK_PACKET). A release goes the way its press went.
TEST(WinSynthesizer, CharactersGoByVirtualKeyWhereTheHeldModifiersTypeThem) {
    struct Step {
        const char* key; // "+" press, "-" release, then the key's text form
        std::vector<DWORD> vks;
    };
    const Step steps[] = {
        {"+a", {'A'}},
        {"-a", {'A'}},
        {"+Key.shift_l", {VK_LSHIFT}},
        {"+A", {'A'}},
        {"-Key.shift_l", {VK_LSHIFT}},
        {"-a", {'A'}}, // released as pressed, though Shift is up now
        {"+Key.ctrl", {VK_LCONTROL}},
        {"+c", {'C'}},
        {"-c", {'C'}},
        {"-Key.ctrl", {VK_LCONTROL}},
        {"+!", {VK_PACKET}},
        {"+Key.shift_r", {VK_RSHIFT}},
        {"-!", {VK_PACKET}},
        {"+é", {VK_PACKET}},
        {"-é", {VK_PACKET}},
        {"-Key.shift_r", {VK_RSHIFT}},
        {"+😀", {VK_PACKET, VK_PACKET}},
        {"-😀", {VK_PACKET, VK_PACKET}},
    };
    std::mutex mutex;
    std::vector<DWORD> seen;
    WinHookThread hook(false, true, [&](int, std::uintptr_t, const void* data) {
        std::lock_guard lock(mutex);
        seen.push_back(static_cast<const KBDLLHOOKSTRUCT*>(data)->vkCode);
    });
    hook.start();
    auto synthesizer = make_win_synthesizer();
    std::vector<DWORD> expected;
    for (const Step& step : steps) {
        synthesizer->key(*parse_key(Value(step.key + 1)), step.key[0] == '+');
        expected.insert(expected.end(), step.vks.begin(), step.vks.end());
    }
    synthesizer->finish();
    hook.stop();
    EXPECT_EQ(seen, expected);
}

// Absolute moves are normalised over the virtual desktop so that every pixel can be reached.
TEST(WinSynthesizer, MovesLandOnEveryPixel) {
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    std::mutex mutex;
    std::vector<std::pair<int, int>> seen;
    PointerCallbacks pointer;
    pointer.on_move = [&](std::int32_t x, std::int32_t y, double) {
        std::lock_guard lock(mutex);
        seen.emplace_back(x, y);
    };
    auto hook = make_win_input_hook(pointer, {});
    auto synthesizer = make_win_synthesizer();
    synthesizer->move_to(left + width / 2, top + height / 2); // away from the first pixel
    hook->start();
    std::vector<std::pair<int, int>> sent;
    for (int x = 0; x < width; ++x)
        sent.emplace_back(left + x, top + x % height);
    for (int y = 0; y < height; ++y)
        sent.emplace_back(left + width - 1 - y % width, top + y);
    for (auto [x, y] : sent)
        synthesizer->move_to(x, y);
    hook->stop();
    EXPECT_EQ(seen, sent);
}

// Every special key is sent by its virtual key and recorded under a name that sends that key
// again (Space types a space, and is recorded as that character).
TEST(WinSynthesizer, EverySpecialKeyReachesTheHooksUnderItsName) {
    auto synthesizer = make_win_synthesizer();
    KeyLog log;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < static_cast<std::size_t>(SpecialKey::Count); ++i) {
        const auto special = static_cast<SpecialKey>(i);
        const VirtualKey vk = special_key_vk(special);
        if (is_dead_key(special)) {
            // Wine's layout is the X server's US one, without dead keys: nothing to press, and the
            // synthesizer says so, so that the run counts the key as not played.
            EXPECT_THROW(synthesizer->key(Key::of(special), true), SynthesisError);
            EXPECT_THROW(synthesizer->key(Key::of(special), false), SynthesisError);
            continue;
        }
        const std::string name = special == SpecialKey::Space
                                     ? " "
                                     : key_text(Key::of(*special_key_from_vk(vk.code, vk.extended))).as_string();
        // Twice for the locks, to leave them as they were.
        const int times =
            (special == SpecialKey::CapsLock || special == SpecialKey::NumLock || special == SpecialKey::ScrollLock)
                ? 2
                : 1;
        for (int n = 0; n < times; ++n) {
            synthesizer->key(Key::of(special), true);
            synthesizer->key(Key::of(special), false);
            expected.push_back("down " + name);
            expected.push_back("up " + name);
        }
    }
    synthesizer->finish();
    EXPECT_EQ(log.lines(), expected);
}

// The combinations that Windows keeps for its secure desktop, Ctrl+Alt+Delete and Win+L, are
// refused when the press that completes them comes, with the modifiers held then (pressed by the
// run in earlier records, or right ones); each is counted, and every other key is sent. Pressed
// before its modifiers, Delete or L is an ordinary key.
TEST(WinSynthesizer, TheSecureDesktopsCombinationsAreRefused) {
    const Key ctrl = Key::of(SpecialKey::CtrlL), alt = Key::of(SpecialKey::AltL), del = Key::of(SpecialKey::Delete);
    struct Case {
        ActionList actions;
        std::uint64_t refused;
    };
    std::vector<Case> cases;
    std::array<int, 3> order{0, 1, 2};
    const Key three[] = {ctrl, alt, del};
    do {
        std::vector<Key> keys;
        for (int i : order)
            keys.push_back(three[i]);
        cases.push_back({chord(keys), order[2] == 2 ? 1u : 0u});
    } while (std::next_permutation(order.begin(), order.end()));
    cases.push_back({chord({Key::of(SpecialKey::CtrlR), Key::of(SpecialKey::AltGr), del}), 1});
    cases.push_back({chord({Key::of(SpecialKey::CmdL), Key::of_char(U'l')}), 1});
    cases.push_back({chord({Key::of_char(U'l'), Key::of(SpecialKey::CmdL)}), 0});
    cases.push_back({chord({ctrl, alt, Key::of(SpecialKey::F1)}), 0});
    ActionList inherited{press(ctrl), press(Key::of_char(U'x')), release(Key::of_char(U'x')), press(alt)};
    for (const Action& a : chord({del}))
        inherited.push_back(a);
    inherited.push_back(release(alt));
    inherited.push_back(release(ctrl));
    cases.push_back({inherited, 1});

    std::mutex mutex;
    std::vector<std::pair<DWORD, bool>> seen; // virtual key, down
    WinHookThread hook(false, true, [&](int, std::uintptr_t message, const void* data) {
        std::lock_guard lock(mutex);
        seen.emplace_back(static_cast<const KBDLLHOOKSTRUCT*>(data)->vkCode,
                          message == WM_KEYDOWN || message == WM_SYSKEYDOWN);
    });
    hook.start();
    auto synthesizer = make_win_synthesizer();
    SystemClock clock;
    StopFlag stop;
    Player player(*synthesizer, clock, stop);
    for (const Case& c : cases) {
        PlaybackOutcome outcome = player.play(c.actions, 1, [](const std::string&) {});
        EXPECT_EQ(outcome.not_played, c.refused);
    }
    hook.stop();

    std::bitset<256> down;
    std::size_t z_presses = 0;
    for (auto [vk, is_down] : seen) {
        if (is_down) {
            EXPECT_FALSE(vk == VK_DELETE && (down[VK_LCONTROL] || down[VK_RCONTROL]) &&
                         (down[VK_LMENU] || down[VK_RMENU]));
            EXPECT_FALSE(vk == 'L' && (down[VK_LWIN] || down[VK_RWIN]));
            z_presses += vk == 'Z';
        }
        down[vk] = is_down;
    }
    EXPECT_EQ(z_presses, cases.size());
    EXPECT_TRUE(down.none());
}

} // namespace
} // namespace mirvane::test
