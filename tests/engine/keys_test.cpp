#include "engine/action.h"
#include "engine/key_codes.h"
#include "engine/keys.h"
#include "engine/keysym_names.h"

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
        {"Key.F8", std::nullopt},                  // names are case-sensitive
        {"Key.", std::nullopt},                    // empty name
        {"Key.no_such_key", std::nullopt},         // unknown name
        {"Key.a.b.f12", Key::of(SpecialKey::F12)}, // the part after the last dot
        {"Key.dead_acute", Key::of(SpecialKey::DeadAcute)},
        {"Key.XF86Back", Key::of(SpecialKey::Back)},
        {".", Key::of_char(U'.')},                         // does not begin with "Key."
        {"\xF0\x9F\x94\xB4", Key::of_char(U'\U0001F534')}, // one code point, four bytes
        {"\xC3\xA9", Key::of_char(U'\u00E9')},
        {"\xED\xA0\x80", Key::of_char(0xD800)}, // a lone surrogate, as a JSON escape may give
        {"\xC1\xA1", std::nullopt},             // an overlong a
        {"\xE0\x81\xA1", std::nullopt},         // another
        {"\xF4\x90\x80\x80", std::nullopt},     // past U+10FFFF
        {"\xC3", std::nullopt},                 // cut short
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
    EXPECT_EQ(key_text(Key::of(SpecialKey::DeadCircumflex)), Value("Key.dead_circumflex"));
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

TEST(ParseKey, KeysymNamesForKeysWithoutARow) {
    if (!keysym_from_name("Linefeed"))
        GTEST_SKIP() << "built without a keysym name table";
    struct Case {
        const char* text;
        std::optional<Key> expected;
    };
    const Case cases[] = {
        {"Key.Linefeed", Key::of_symbol(0xff0a)},
        {"Key.KP_F1", Key::of_symbol(0xff91)},
        {"Key.XF86Eject", Key::of_symbol(0x1008ff2c)},
        {"Key.ISO_Level5_Shift", Key::of_symbol(0xfe11)},
        {"Key.dead_belowmacron", Key::of_symbol(0xfe68)},
        {"Key.0x01000085", Key::of_symbol(0x1000085)}, // a keysym without a name: U+0085
        {"Key.Return", std::nullopt},                  // a key with a row has its row's name only
        {"Key.F8", std::nullopt},
        {"Key.KP_Home", std::nullopt},
        {"Key.dead_Acute", std::nullopt}, // names are case-sensitive
        {"Key.a", std::nullopt},          // types text: recorded as the character
        {"Key.EuroSign", std::nullopt},
        {"Key.VoidSymbol", std::nullopt},
        {"Key.NoSymbol", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<Key> key = parse_key(Value(c.text));
        EXPECT_EQ(key, c.expected);
        if (key) {
            EXPECT_EQ(key_text(*key), Value(c.text)); // and back, as a compact record
            EXPECT_TRUE(Action::from_object(Action::key(true, 0.5, *key).to_object()).is_compact());
        }
    }
}

TEST(KeyTable, LaterRowsAreNamedByTheirKeysymAndEveryNumberRecordsAsARowWithIt) {
    const bool have_names = keysym_from_name("Linefeed").has_value();
    for (std::size_t i = 0; i < static_cast<std::size_t>(SpecialKey::Count); ++i) {
        const auto key = static_cast<SpecialKey>(i);
        SCOPED_TRACE(std::string(special_key_name(key)));
        const std::uint32_t keysym = special_key_keysym(key);
        ASSERT_NE(keysym, 0u);
        const auto recorded = special_key_from_keysym(keysym);
        ASSERT_TRUE(recorded.has_value());
        EXPECT_EQ(special_key_keysym(*recorded), keysym);
        if (have_names && key >= SpecialKey::AudioStop) {
            EXPECT_EQ(keysym_name(keysym), special_key_name(key));
        }
        EXPECT_EQ(is_dead_key(key), key >= SpecialKey::DeadGrave);
        if (is_dead_key(key)) {
            EXPECT_EQ(special_key_vk(key).code, 0);
            for (char32_t c : dead_key_spacing_characters(key)) {
                if (c != 0) {
                    EXPECT_EQ(dead_key_from_spacing_character(c), key);
                }
            }
        } else {
            const VirtualKey vk = special_key_vk(key);
            ASSERT_NE(vk.code, 0);
            const auto by_vk = special_key_from_vk(vk.code, vk.extended);
            ASSERT_TRUE(by_vk.has_value());
            EXPECT_EQ(special_key_vk(*by_vk).code, vk.code);
        }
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
