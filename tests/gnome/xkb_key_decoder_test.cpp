// Keys decoded from evdev codes with a layout compiled here, no display needed: the kernel's
// repeats of a held key.
#include "platform/gnome/xkb_key_decoder.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

namespace mirvane {
namespace {

TEST(XkbKeyDecoder, RepeatsOfAHeldKeyAreItsPressesWhereTheKeymapRepeatsItAndChangeNoState) {
    XkbKeyDecoder decoder;
    decoder.attach_layout("us");
    // Shift held long enough to repeat: no press of its own, and Shift still counts once.
    EXPECT_EQ(decoder.press(KEY_LEFTSHIFT), Key::of(SpecialKey::Shift));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(decoder.repeat(KEY_LEFTSHIFT), std::nullopt);
    // A letter held meanwhile repeats, with Shift.
    EXPECT_EQ(decoder.press(KEY_A), Key::of_char(U'A'));
    EXPECT_EQ(decoder.repeat(KEY_A), Key::of_char(U'A'));
    EXPECT_EQ(decoder.release(KEY_A), Key::of_char(U'A'));
    EXPECT_EQ(decoder.release(KEY_LEFTSHIFT), Key::of(SpecialKey::Shift));
    // One release lets go of Shift, whatever the repeats.
    EXPECT_EQ(decoder.press(KEY_A), Key::of_char(U'a'));
    EXPECT_EQ(decoder.release(KEY_A), Key::of_char(U'a'));
}

} // namespace
} // namespace mirvane
