#include "engine/action.h"
#include "engine/packed_object.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace mirvane {
namespace {

Object members(std::initializer_list<Member> list) {
    return Object(list);
}

TEST(Action, RecordedRecordsHaveTheirMembersInOrder) {
    EXPECT_EQ(Action::mouse_move(0.5, 10, 20).to_object(),
              members({{"delay", 0.5}, {"type", "mouse_move"}, {"x", 10}, {"y", 20}}));
    EXPECT_EQ(Action::mouse_button(false, 0.25, 1, 2, ButtonName::of(PointerButton::X1)).to_object(),
              members({{"delay", 0.25}, {"type", "mouse_release"}, {"x", 1}, {"y", 2}, {"button", "x1"}}));
    EXPECT_EQ(Action::mouse_button(true, 0.0, 1, 2, ButtonName::other(10)).to_object(),
              members({{"delay", 0.0}, {"type", "mouse_press"}, {"x", 1}, {"y", 2}, {"button", "button10"}}));
    EXPECT_EQ(Action::mouse_scroll(1.0, 3, 4, -1, 0).to_object(),
              members({{"delay", 1.0}, {"type", "mouse_scroll"}, {"x", 3}, {"y", 4}, {"dx", -1}, {"dy", 0}}));
    EXPECT_EQ(Action::key(true, 2.0, Key::of(SpecialKey::Enter)).to_object(),
              members({{"delay", 2.0}, {"type", "key_press"}, {"key", "Key.enter"}}));
    EXPECT_EQ(Action::key(false, 2.0, Key::of_char(0)).to_object(),
              members({{"delay", 2.0}, {"type", "key_release"}, {"key", nullptr}}));
}

// Whatever form a loaded record takes, it gives back exactly the members it was read with.
TEST(Action, LoadedRecordsKeepTheirMembers) {
    struct Case {
        Object object;
        bool compact;
    };
    const Case cases[] = {
        {members({{"delay", 1.25}, {"type", "mouse_move"}, {"x", 640}, {"y", 360}}), true},
        {members({{"delay", 0.5}, {"type", "key_press"}, {"key", "a"}}), true},
        {members({{"delay", 0.5}, {"type", "key_press"}, {"key", nullptr}}), true},
        {members({{"delay", 0.0}, {"type", "mouse_press"}, {"x", 0}, {"y", 0}, {"button", "button12"}}), true},
        // An integer delay is written back as an integer.
        {members({{"delay", 1}, {"type", "mouse_move"}, {"x", 640}, {"y", 360}}), false},
        // Members out of order, extra members, unknown types, odd values.
        {members({{"type", "mouse_move"}, {"delay", 1.0}, {"x", 1}, {"y", 2}}), false},
        {members({{"delay", 1.0}, {"type", "mouse_move"}, {"x", 1}, {"y", 2}, {"note", "hi"}}), false},
        {members({{"delay", 1.0}, {"type", "teleport"}}), false},
        {members({{"delay", 1.0}, {"type", "mouse_move"}, {"x", 1.5}, {"y", 2}}), false},
        {members({{"delay", 1.0}, {"type", "mouse_move"}, {"x", std::int64_t{1} << 40}, {"y", 2}}), false},
        {members({{"delay", 1.0}, {"type", "key_press"}, {"key", "Key.a.f8"}}), false},
        {members({{"delay", 1.0}, {"type", "key_press"}, {"key", "Key.nope"}}), false},
        {members({{"delay", 1.0}, {"type", "key_press"}, {"key", "ab"}}), false},
        {members({{"delay", 1.0}, {"type", "key_press"}, {"key", std::string("\0", 1)}}), false},
        {members({{"delay", 1.0}, {"type", "mouse_press"}, {"x", 1}, {"y", 2}, {"button", "button007"}}), false},
        {members({{"delay", 1.0}, {"type", "mouse_press"}, {"x", 1}, {"y", 2}, {"button", Array{}}}), false},
        {members({}), false},
        // Values of every kind, nested, as a generic record holds them packed.
        {members({{"n", nullptr},
                  {"b", Array{true, false}},
                  {"i", Array{0, -1, 127, 128, -129, std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max()}},
                  {"big", BigInteger{"-123456789012345678901234567890"}},
                  {"d", Array{0.1, -2.5e-310, 1e308}},
                  {"t", Array{"", std::string(300, 'x'), "\u00e9\u20ac \U0001F600", std::string("\xed\xa0\x80")}},
                  {"o", Object{{"", Object{}}, {"a", Array{Array{}, Object{{"x", 1}}}}, {"a", 2}}}}),
         false},
    };
    for (const auto& c : cases) {
        Action a = Action::from_object(c.object);
        EXPECT_EQ(a.is_compact(), c.compact);
        EXPECT_EQ(a.to_object(), c.object);
    }
}

// Reading the members that a step is made of never reads the others: the bytes of a large member
// are made unreadable, and the full reading fails on them while the scalar reading passes over.
TEST(PackedObject, ScalarReadingPassesOverOtherMembersUnread) {
    const Object members = {
        {"delay", 0.5}, {"note", Array(1000, Value(7))},          {"type", "mouse_move"},         {"x", Array{1, 2}},
        {"y", 3},       {"meta", Object{{"a", Array{Object{}}}}}, {"text", std::string(500, 't')}};
    std::string packed;
    pack_object(members, packed);
    EXPECT_EQ(unpack_object(packed), members);

    std::string elements;
    for (int i = 0; i < 1000; ++i)
        elements += "\x03\x0e"; // 7 as packed: its kind and its zigzag form
    const std::size_t at = packed.find(elements);
    ASSERT_NE(at, std::string::npos);
    packed.replace(at, elements.size(), elements.size(), '\x7f');
    EXPECT_THROW(unpack_object(packed), std::logic_error);

    const std::string_view names[] = {"delay", "type", "x", "y", "absent"};
    const Object expected = {{"delay", 0.5}, {"type", "mouse_move"}, {"x", Array{}}, {"y", 3}};
    EXPECT_EQ(unpack_scalar_members(packed, names), expected);
}

TEST(Action, CompactRecordsStaySmall) {
    // A long recording is mostly compact records, held in the list as their fields.
    EXPECT_LE(sizeof(CompactRecord), 32u);
    EXPECT_LE(sizeof(Action), 40u);
}

} // namespace
} // namespace mirvane
