// Which key a keysym records as, without a display.
#include "platform/x11/x11_key_decoder.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace mirvane {
namespace {

TEST(KeyFromKeysyms, PrintableCharacterThenSpecialKeyThenKeysymThenNull) {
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
        {XK_dead_acute, XK_dead_acute, Key::of(SpecialKey::DeadAcute)},
        {XK_dead_diaeresis, XK_dead_circumflex, Key::of(SpecialKey::DeadDiaeresis)},     // Shift on fr
        {XK_dead_belowmacron, XK_dead_belowmacron, Key::of_symbol(XK_dead_belowmacron)}, // no row
        {XK_Linefeed, XK_Linefeed, Key::of_symbol(XK_Linefeed)},                         // U+000A
        {XK_KP_F1, XK_KP_F1, Key::of_symbol(XK_KP_F1)},
        {XF86XK_AudioMedia, XF86XK_AudioMedia, Key::of(SpecialKey::AudioMedia)},
        {XF86XK_Eject, XF86XK_Eject, Key::of_symbol(XF86XK_Eject)},
        {XK_ISO_Level5_Shift, XK_ISO_Level5_Shift, Key::of_symbol(XK_ISO_Level5_Shift)},
        {0x1000085, 0x1000085, Key::of_symbol(0x1000085)}, // U+0085, a C1 control character
        {XK_VoidSymbol, XK_VoidSymbol, Key::of_char(0)},
        {0, 0, Key::of_char(0)}, // no symbol at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        EXPECT_EQ(key_from_keysyms(c.keysym, c.base_keysym), c.expected);
    }
}

} // namespace
} // namespace mirvane
