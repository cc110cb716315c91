// Which key a keysym records as, without a display.
#include "platform/x11/x11_key_decoder.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace mirvane {
namespace {

TEST(KeyFromKeysyms, PrintableCharacterThenSpecialKeyThenNull) {
    struct Case {
        unsigned long keysym, base_keysym;
        Key expected;
    };
    const Case cases[] = {
        {XK_a, XK_a, Key::of_char(U'a')},
        {XK_A, XK_a, Key::of_char(U'A')},
        {XK_eacute, XK_eacute, Key::of_char(U'\u00E9')},
        {XK_2, XK_eacute, Key::of_char(U'2')},
        {XK_EuroSign, XK_e, Key::of_char(U'\u20AC')},
        {0x101F600, 0x101F600, Key::of_char(U'\U0001F600')}, // a Unicode keysym outside the BMP
        {XK_space, XK_space, Key::of_char(U' ')},            // a character before a name
        {XK_KP_1, XK_KP_End, Key::of_char(U'1')},
        {XK_KP_Multiply, XK_KP_Multiply, Key::of_char(U'*')},
        {XK_F8, XK_F8, Key::of(SpecialKey::F8)},
        {XK_Return, XK_Return, Key::of(SpecialKey::Enter)}, // U+000D is a control character
        {XK_Tab, XK_Tab, Key::of(SpecialKey::Tab)},
        {XK_ISO_Left_Tab, XK_Tab, Key::of(SpecialKey::Tab)},
        {XK_Delete, XK_Delete, Key::of(SpecialKey::Delete)}, // U+007F
        {XK_KP_Enter, XK_KP_Enter, Key::of(SpecialKey::KpEnter)},
        {XK_Shift_R, XK_Shift_R, Key::of(SpecialKey::ShiftR)},
        {XK_ISO_Level3_Shift, XK_ISO_Level3_Shift, Key::of(SpecialKey::AltGr)},
        {XF86XK_AudioRaiseVolume, XF86XK_AudioRaiseVolume, Key::of(SpecialKey::MediaVolumeUp)},
        {XF86XK_Switch_VT_8, XK_F8, Key::of(SpecialKey::F8)}, // no name of its own: the key's
        {XK_Sys_Req, XK_Print, Key::of(SpecialKey::PrintScreen)},
        {XK_dead_acute, XK_dead_acute, Key::of_char(0)},
        {XK_dead_circumflex, XK_dead_circumflex, Key::of_char(0)},
        {0x1000085, 0x1000085, Key::of_char(0)}, // U+0085, a C1 control character
        {0, 0, Key::of_char(0)},                 // no symbol at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        EXPECT_EQ(key_from_keysyms(c.keysym, c.base_keysym), c.expected);
    }
}

} // namespace
} // namespace mirvane
