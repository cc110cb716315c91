#include "engine/action.h"
#include "engine/keys.h"

#include <gtest/gtest.h>

namespace mirvane {
namespace {

TEST(ParseKey, TextFormsAsATable) {
    struct Case {
        Value text;
        std::optional<Key> expected;
    };
    const Case cases[] = {
        {"a", Key::of_char(U'a')},
        {"Key.f8", Key::of(SpecialKey::F8)},
        {"Key.page_up", Key::of(SpecialKey::PageUp)},
        {"Key.F8", std::nullopt},                          // names are case-sensitive
        {"Key.", std::nullopt},                            // empty name
        {"Key.no_such_key", std::nullopt},                 // unknown name
        {"Key.a.b.f12", Key::of(SpecialKey::F12)},         // the part after the last dot
        {".", Key::of_char(U'.')},                         // does not begin with "Key."
        {"\xF0\x9F\x94\xB4", Key::of_char(U'\U0001F534')}, // one code point, four bytes
        {"\xC3\xA9", Key::of_char(U'\u00E9')},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"ab", std::nullopt},
        {std::int64_t{7}, std::nullopt},
        {Array{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.is_string() ? c.text.as_string() : "(not a text)");
        EXPECT_EQ(parse_key(c.text), c.expected);
    }
}

TEST(KeyText, SpecialCharacterAndNull) {
    EXPECT_EQ(key_text(Key::of(SpecialKey::CtrlL)), Value("Key.ctrl_l"));
    EXPECT_EQ(key_text(Key::of_char(U'A')), Value("A"));
    EXPECT_EQ(key_text(Key::of_char(U'\u00E9')), Value("\xC3\xA9"));
    EXPECT_TRUE(key_text(Key::of_char(0)).is_null());
}

TEST(KeyText, EverySpecialNameRoundTripsThroughParseKey) {
    for (int i = 0; i < static_cast<int>(SpecialKey::Count); ++i) {
        Key key = Key::of(static_cast<SpecialKey>(i));
        std::string_view name = special_key_name(key.special);
        EXPECT_EQ(name.find('.'), std::string_view::npos) << name;
        EXPECT_EQ(parse_key(key_text(key)), key) << name;
    }
}

TEST(ButtonLookup, ExactAndCaseSensitive) {
    EXPECT_EQ(lookup_button(Value("left")), PointerButton::Left);
    EXPECT_EQ(lookup_button(Value("x2")), PointerButton::X2);
    EXPECT_EQ(lookup_button(Value("Left")), std::nullopt);
    EXPECT_EQ(lookup_button(Value("button10")), std::nullopt);
    EXPECT_EQ(lookup_button(Value(std::int64_t{1})), std::nullopt);
}

} // namespace
} // namespace mirvane
