// Keys that type no text of their own, from the real keyboard hook through a saved script to the
// synthesizer: dead keys into a window that composes, on the layout they were typed on and on
// another one, and keys known only by their keysym. Each test has a private Xvfb: they change its
// layout and its keyboard mapping.
#include "engine/input_hooks.h"
#include "platform/x11/x11_backend.h"
#include "scripts/script_file.h"
#include "support/xvfb.h"

#include "hooks_injector.h"
#include "test_window.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mirvane {
namespace {

using test::Injector;
using test::PrivateXvfb;
using test::ReceivedEvent;
using test::TestWindow;

// A key to tap on the physical keyboard: the key that has `keysym`, with Shift held or not.
struct Tap {
    unsigned long keysym;
    bool shift;
};

// Key records as the keyboard hook reports them, in order.
class KeyLog {
public:
    KeyboardCallbacks callbacks() {
        return {[this](const Key& key, double) { add(true, key); },
                [this](const Key& key, double) { add(false, key); }};
    }
    ActionList actions() {
        std::lock_guard lock(mutex_);
        return actions_;
    }

private:
    void add(bool down, const Key& key) {
        std::lock_guard lock(mutex_);
        actions_.push_back(Action::key(down, 0.0, key));
    }
    std::mutex mutex_;
    ActionList actions_;
};

bool set_layout(const PrivateXvfb& xvfb, const std::string& arguments) {
    std::string command = "setxkbmap -display " + xvfb.display_name() + " " + arguments + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// Taps the keys on the physical keyboard while the keyboard hook records them.
ActionList record(const PrivateXvfb& xvfb, const std::vector<Tap>& taps) {
    Injector inject(xvfb.display_name()); // opened after the layout change: its keycodes are current
    KeyLog log;
    auto hook = make_x11_input_hook(xvfb.display_name(), {}, log.callbacks());
    hook->start();
    const unsigned shift = inject.code(XK_Shift_L);
    for (const Tap& tap : taps) {
        if (tap.shift)
            inject.key(shift, true);
        inject.tap(inject.code(tap.keysym));
        if (tap.shift)
            inject.key(shift, false);
    }
    inject.sync();
    hook->stop();
    return log.actions();
}

// Plays the key records with the synthesizer, which is then destroyed: whatever it borrowed is
// given back by the time this returns.
void replay(const PrivateXvfb& xvfb, const ActionList& actions) {
    auto synthesizer = make_x11_synthesizer(xvfb.display_name());
    for (const Action& action : actions)
        synthesizer->key(action.compact_key(), action.compact().type == ActionType::KeyPress);
    synthesizer->finish();
}

std::vector<std::string> key_texts(const ActionList& actions) {
    std::vector<std::string> texts;
    for (const Action& action : actions) {
        Value text = action.compact_key_value();
        texts.push_back(text.is_null() ? "null" : text.as_string());
    }
    return texts;
}

std::string typed_with_compose(const PrivateXvfb& xvfb, const std::function<void()>& type) {
    TestWindow window(xvfb.display_name(), 0, 0, 300, 200, false, true);
    type();
    return window.typed_text();
}

TEST(X11DeadKeys, ComposeTheSameTextWhenReplayedOnTheirLayoutAndOnAnother) {
    struct Case {
        const char* layout;                 // setxkbmap arguments
        std::vector<Tap> taps;              // dead keys and the keys they combine with
        std::string text;                   // as a composing client gets it
        std::vector<std::string> dead_keys; // the names they record as, in order
    };
    const Case cases[] = {
        {"fr",
         {{XK_dead_circumflex, false},
          {XK_a, false},
          {XK_dead_diaeresis, true},
          {XK_e, false},
          {XK_dead_circumflex, false},
          {XK_o, false},
          {XK_dead_circumflex, false},
          {XK_space, false}},
         "\xC3\xA2\xC3\xAB\xC3\xB4^", // âëô^
         {"Key.dead_circumflex", "Key.dead_diaeresis", "Key.dead_circumflex", "Key.dead_circumflex"}},
        {"us -variant intl",
         {{XK_dead_acute, false},
          {XK_e, false},
          {XK_dead_grave, false},
          {XK_e, false},
          {XK_dead_tilde, true},
          {XK_n, false},
          {XK_dead_diaeresis, true},
          {XK_u, false},
          {XK_dead_acute, false},
          {XK_space, false}},
         "\xC3\xA9\xC3\xA8\xC3\xB1\xC3\xBC'", // éèñü'
         {"Key.dead_acute", "Key.dead_grave", "Key.dead_tilde", "Key.dead_diaeresis", "Key.dead_acute"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        PrivateXvfb xvfb;
        if (!set_layout(xvfb, c.layout))
            GTEST_SKIP() << "setxkbmap could not set the layout " << c.layout;

        ActionList recorded;
        EXPECT_EQ(typed_with_compose(xvfb, [&] { recorded = record(xvfb, c.taps); }), c.text)
            << "the composing window does not compose what was typed";

        // Saved and loaded: every key has a name, the dead keys theirs.
        ActionList loaded = read_script(write_script(recorded));
        for (const std::string& text : key_texts(loaded))
            EXPECT_NE(text, "null");
        std::vector<std::string> pressed_dead;
        for (const Action& action : loaded)
            if (action.compact().type == ActionType::KeyPress &&
                action.compact_key_value().as_string().starts_with("Key.dead_"))
                pressed_dead.push_back(action.compact_key_value().as_string());
        EXPECT_EQ(pressed_dead, c.dead_keys);

        EXPECT_EQ(typed_with_compose(xvfb, [&] { replay(xvfb, loaded); }), c.text) << "replayed on " << c.layout;

        // On a layout without dead keys, they are typed on borrowed keycodes.
        ASSERT_TRUE(set_layout(xvfb, "us"));
        EXPECT_EQ(typed_with_compose(xvfb, [&] { replay(xvfb, loaded); }), c.text) << "replayed on us";
    }
}

TEST(X11KeysymKeys, KeysWithoutTextRoundTripAsTheSameKeysym) {
    struct Case {
        unsigned long keysym;
        std::string recorded; // the key text in the saved script
    };
    const Case cases[] = {
        {XK_Linefeed, "Key.Linefeed"},
        {XK_KP_Begin, "Key.kp_begin"},
        {XF86XK_AudioMute, "Key.media_volume_mute"},
        {XF86XK_AudioMedia, "Key.XF86AudioMedia"},
        {XF86XK_Eject, "Key.XF86Eject"},
        {XK_KP_F1, "Key.KP_F1"},
        {XK_Hangul, "Key.Hangul"},
        {XK_dead_hook, "Key.dead_hook"},
        {XK_dead_belowmacron, "Key.dead_belowmacron"},
        {0x1000085, "Key.0x01000085"}, // a Unicode keysym of a control character: no name
    };
    PrivateXvfb xvfb;
    // Each keysym on a keycode of its own for the recording; the mapping is then taken away, so
    // that the replay has to find or borrow a key for those that the layout lacks.
    Injector setup(xvfb.display_name());
    std::vector<unsigned> keycodes = setup.unmapped_keycodes();
    ASSERT_GE(keycodes.size(), std::size(cases));
    keycodes.resize(std::size(cases));
    for (std::size_t i = 0; i < keycodes.size(); ++i)
        setup.map_keycode(keycodes[i], cases[i].keysym);
    std::vector<Tap> taps;
    for (const Case& c : cases)
        taps.push_back(Tap{c.keysym, false});
    ActionList recorded = record(xvfb, taps);
    for (unsigned keycode : keycodes)
        setup.map_keycode(keycode, 0);

    std::string script = write_script(recorded);
    ActionList loaded = read_script(script);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        expected.push_back(c.recorded);
        expected.push_back(c.recorded);
    }
    EXPECT_EQ(key_texts(loaded), expected) << script;

    TestWindow window(xvfb.display_name(), 0, 0, 300, 200);
    replay(xvfb, loaded);
    std::vector<unsigned long> pressed;
    for (const ReceivedEvent& e : window.events())
        if (e.kind == ReceivedEvent::Kind::KeyDown)
            pressed.push_back(e.keysym);
    std::vector<unsigned long> expected_keysyms;
    for (const Case& c : cases)
        expected_keysyms.push_back(c.keysym);
    EXPECT_EQ(pressed, expected_keysyms);
    EXPECT_EQ(window.held_down(), std::vector<unsigned>{});
}

} // namespace
} // namespace mirvane
