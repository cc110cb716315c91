// The special-key table of the Windows back end: the same names as every other back end, each with
// a virtual key to send, and each virtual key recorded under a name that sends it again.
#include "engine/key_codes.h"
#include "platform/win/win_key_decoder.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace mirvane {
namespace {

TEST(WinVirtualKeys, EverySpecialKeyRoundTrips) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(SpecialKey::Count); ++i) {
        const auto special = static_cast<SpecialKey>(i);
        const Value text = key_text(Key::of(special));
        SCOPED_TRACE(text.as_string());
        EXPECT_EQ(parse_key(text), Key::of(special));
        if (is_dead_key(special))
            continue; // found on the layout in force by its spacing character

        const VirtualKey vk = special_key_vk(special);
        ASSERT_NE(vk.code, 0);
        const std::optional<SpecialKey> recorded = special_key_from_vk(vk.code, vk.extended);
        ASSERT_TRUE(recorded.has_value());
        // Shift and shift_l are one key: the name it records as sends the same key.
        EXPECT_EQ(special_key_vk(*recorded).code, vk.code);
        EXPECT_EQ(special_key_vk(*recorded).extended, vk.extended);
    }
}

TEST(WinVirtualKeys, RecordedNames) {
    struct Case {
        std::uint16_t code;
        bool extended;
        std::optional<SpecialKey> name;
    };
    const Case cases[] = {
        {VK_RETURN, false, SpecialKey::Enter},
        {VK_RETURN, true, SpecialKey::KpEnter},
        {VK_LSHIFT, false, SpecialKey::Shift},
        {VK_RSHIFT, false, SpecialKey::ShiftR},
        {VK_SHIFT, false, SpecialKey::Shift},
        {VK_CONTROL, true, SpecialKey::CtrlR},
        {VK_RMENU, true, SpecialKey::AltR},
        {VK_LWIN, true, SpecialKey::Cmd},
        // The keypad without Num Lock: the keys it stands for.
        {VK_HOME, false, SpecialKey::Home},
        {VK_DELETE, false, SpecialKey::Delete},
        {VK_CLEAR, false, SpecialKey::KpBegin},
        {VK_F8, false, SpecialKey::F8},
        {VK_BROWSER_BACK, true, SpecialKey::Back},
        {VK_MEDIA_STOP, true, SpecialKey::AudioStop},
        {VK_CONVERT, false, SpecialKey::Henkan},
        {'A', false, std::nullopt},
        {VK_NUMPAD1, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(special_key_from_vk(c.code, c.extended), c.name) << c.code;
}

// What a key records as, with the layout in force (Wine's follows the X server's: US) and the
// modifiers and locks of each case.
TEST(WinKeyDecoding, KeysRecordTheirCharacterElseTheirName) {
    struct Case {
        std::uint16_t vk;
        bool extended;
        std::vector<int> held; // virtual keys down; VK_CAPITAL and VK_NUMLOCK mean the lock is on
        Key key;
    };
    const Case cases[] = {
        {'A', false, {}, Key::of_char(U'a')},
        {'A', false, {VK_LSHIFT}, Key::of_char(U'A')},
        {'A', false, {VK_CAPITAL}, Key::of_char(U'A')},
        {'A', false, {VK_LCONTROL}, Key::of_char(U'a')},
        {'A', false, {VK_LCONTROL, VK_LSHIFT}, Key::of_char(U'A')},
        {'A', false, {VK_LCONTROL, VK_LMENU}, Key::of_char(U'a')},
        {'2', false, {VK_RSHIFT}, Key::of_char(U'@')},
        {VK_OEM_1, false, {}, Key::of_char(U';')},
        {VK_SPACE, false, {}, Key::of_char(U' ')},
        {VK_NUMPAD7, false, {VK_NUMLOCK}, Key::of_char(U'7')},
        {VK_RETURN, false, {VK_LCONTROL}, Key::of(SpecialKey::Enter)},
        {VK_TAB, false, {VK_LSHIFT}, Key::of(SpecialKey::Tab)},
        {VK_BACK, false, {}, Key::of(SpecialKey::Backspace)},
        {VK_ESCAPE, false, {}, Key::of(SpecialKey::Esc)},
        {VK_F8, false, {VK_LCONTROL, VK_LMENU}, Key::of(SpecialKey::F8)},
        {VK_UP, true, {}, Key::of(SpecialKey::Up)},
        {VK_CAPITAL, false, {}, Key::of(SpecialKey::CapsLock)},
    };
    void* layout = layout_in_force();
    for (const Case& c : cases) {
        KeyboardState state{};
        for (int vk : c.held) {
            state[vk] = (vk == VK_CAPITAL || vk == VK_NUMLOCK) ? 0x01 : 0x80;
            if (vk == VK_LSHIFT || vk == VK_RSHIFT)
                state[VK_SHIFT] = 0x80;
            if (vk == VK_LCONTROL)
                state[VK_CONTROL] = 0x80;
            if (vk == VK_LMENU)
                state[VK_MENU] = 0x80;
        }
        const auto scan = static_cast<std::uint16_t>(MapVirtualKeyW(c.vk, MAPVK_VK_TO_VSC));
        EXPECT_EQ(key_of(c.vk, scan, c.extended, state, layout), c.key) << c.vk;
    }
}

} // namespace
} // namespace mirvane
