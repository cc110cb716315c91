// Records written, read and written again: same members, same values, same text.
#include "scripts/script_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace mirvane {
namespace {

// Records of every kind, as the recorder makes them.
ActionList recorded_records() {
    return ActionList{
        Action::mouse_move(0.0, 0, 0),
        Action::mouse_move(1.25, 640, 360),
        Action::mouse_move(0.016666666666666666, -1920, 2147483647),
        Action::mouse_button(true, 1e-05, 10, 20, ButtonName::of(PointerButton::Left)),
        Action::mouse_button(false, 0.0001, 10, 20, ButtonName::of(PointerButton::X2)),
        Action::mouse_button(true, 3.5, 1, 2, ButtonName::other(12)),
        Action::mouse_scroll(2.0, 5, 6, 0, -1),
        Action::mouse_scroll(123456.789, -5, -6, -2147483647 - 1, 3),
        Action::key(true, 0.5, Key::of_char(U'a')),
        Action::key(false, 0.5, Key::of_char(U'"')),
        Action::key(true, 0.5, Key::of_char(U'\\')),
        Action::key(true, 0.5, Key::of_char(U'\u00e9')),
        Action::key(true, 0.5, Key::of_char(U'\U0001F600')),
        Action::key(false, 0.5, Key::of_char(0)),
        Action::key(true, 1e16, Key::of(SpecialKey::Enter)),
        Action::key(false, 7.0, Key::of(SpecialKey::MediaPlayPause)),
    };
}

// Loaded records that keep their members as they were: integers, extra and missing members, odd values.
ActionList loaded_records() {
    ActionList list;
    for (Object members : {
             Object{{"delay", 1}, {"type", "mouse_move"}, {"x", 1}, {"y", 2}},
             Object{{"type", "mouse_move"}, {"delay", 1.0}, {"x", 1}, {"y", 2}},
             Object{
                 {"delay", 1.0}, {"type", "mouse_move"}, {"x", 1}, {"y", 2}, {"note", Array{Object{}, "\xED\xA0\x80"}}},
             Object{{"delay", 0.5}, {"type", "key_press"}, {"key", "Key.f8.f9"}},
             Object{{"delay", 0.5}, {"type", "mouse_press"}, {"x", 1.5}, {"y", BigInteger{"123456789012345678901"}}},
             Object{},
         })
        list.push_back(Action::from_object(std::move(members)));
    return list;
}

TEST(ScriptRoundTrip, RecordedRecordsComeBackIdentical) {
    const ActionList records = recorded_records();
    const std::string text = write_script(records);
    const ActionList back = read_script(text);
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(back[i].to_object(), records[i].to_object()) << i;
        EXPECT_TRUE(back[i].is_compact()) << i;
    }
    EXPECT_EQ(write_script(back), text);
}

TEST(ScriptRoundTrip, LoadedRecordsComeBackIdentical) {
    const ActionList records = loaded_records();
    const std::string text = write_script(records);
    const ActionList back = read_script(text);
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(back[i].to_object(), records[i].to_object()) << i;
    EXPECT_EQ(write_script(back), text);
}

// The script writer's direct path for compact records lays them out as the generic writer does,
// which is what python3 writes.
TEST(ScriptRoundTrip, ScriptTextIsTheJsonOfItsRecords) {
    ActionList records = recorded_records();
    for (const Action& a : loaded_records())
        records.push_back(a);
    Array objects;
    for (const Action& a : records)
        objects.emplace_back(a.to_object());
    const std::string text = write_script(records);
    EXPECT_EQ(text, write_json(Value(objects)));
    EXPECT_EQ(test::python_rewrite(text), text);
    EXPECT_EQ(write_script(ActionList{}), "[]");
}

// A script's records are the elements of its JSON array, whatever form each record takes.
TEST(ScriptRoundTrip, ScriptRecordsAreTheArrayElements) {
    for (const char* name : {"two_records.json", "number_forms.json", "big_integers.json", "escapes.json",
                             "beyond_bmp.json", "nested_member.json"}) {
        const std::string text = test::fixture(name);
        const ActionList records = read_script(text);
        const Array elements = read_json(text).as_array();
        ASSERT_EQ(records.size(), elements.size()) << name;
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(write_json(records[i].to_object()), write_json(elements[i])) << name << " " << i;
    }
}

} // namespace
} // namespace mirvane
