// Keys decoded from evdev codes: the kernel's repeats of a held key, with a layout compiled here,
// and a layout switched while a decoder is attached to a (private) X server.
#include "platform/linux/xkb_key_decoder.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <linux/input-event-codes.h>
#include <string>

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

TEST(XkbKeyDecoder, ALayoutSwitchedWhileAttachedIsFollowedFromTheNextKey) {
    test::PrivateXvfb xvfb;
    const std::string setxkbmap = "setxkbmap -display " + xvfb.display_name() + " ";
    if (std::system((setxkbmap + "us 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "setxkbmap (package x11-xkb-utils) could not load the US layout";
    XkbKeyDecoder decoder;
    decoder.attach(xvfb.display_name());
    EXPECT_EQ(decoder.press(KEY_Q), Key::of_char(U'q'));
    EXPECT_EQ(decoder.release(KEY_Q), Key::of_char(U'q'));
    // As GNOME switches the layout of its Xwayland: the key in the Q place types an A in French.
    ASSERT_EQ(std::system((setxkbmap + "fr").c_str()), 0);
    EXPECT_EQ(decoder.press(KEY_Q), Key::of_char(U'a'));
    EXPECT_EQ(decoder.repeat(KEY_Q), Key::of_char(U'a'));
    EXPECT_EQ(decoder.release(KEY_Q), Key::of_char(U'a'));
}

} // namespace
} // namespace mirvane
