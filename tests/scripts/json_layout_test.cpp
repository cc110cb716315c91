// The script layout, to the byte: fixtures written by python3's json.dump(indent=4), number forms
// and the values the reader gives.
#include "scripts/script_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace mirvane {
namespace {

using test::fixture;

const char* const FIXTURES[] = {"empty_list.json", "two_records.json", "number_forms.json", "big_integers.json",
                                "escapes.json",    "beyond_bmp.json",  "nested_member.json"};

TEST(ScriptLayout, FixturesAreWhatPythonWrites) {
    for (const char* name : FIXTURES)
        EXPECT_EQ(test::python_rewrite(fixture(name)), fixture(name)) << name;
}

TEST(ScriptLayout, FixturesAreReadAndWrittenBackUnchanged) {
    for (const char* name : FIXTURES) {
        std::string text = fixture(name);
        EXPECT_EQ(write_json(read_json(text)), text) << name;
        EXPECT_EQ(write_script(read_script(text)), text) << name;
    }
}

TEST(ScriptLayout, ReaderGivesTheFixturesValues) {
    const Value two_records = Array{
        Object{{"delay", 1.25}, {"type", "mouse_move"}, {"x", 640}, {"y", 360}},
        Object{{"delay", 0.5}, {"type", "key_press"}, {"key", "a"}},
    };
    EXPECT_EQ(read_json(fixture("two_records.json")), two_records);
    EXPECT_EQ(read_json(fixture("empty_list.json")), Value(Array{}));

    const Value big_integers = Array{Object{
        {"delay", BigInteger{"18446744073709551616"}},
        {"type", "mouse_move"},
        {"x", std::numeric_limits<std::int64_t>::max()},
        {"y", std::numeric_limits<std::int64_t>::min()},
        {"big", BigInteger{"-123456789012345678901234567890123456789"}},
        {"next", BigInteger{"9223372036854775808"}},
        {"previous", BigInteger{"-9223372036854775809"}},
    }};
    EXPECT_EQ(read_json(fixture("big_integers.json")), big_integers);

    const Array escapes = read_json(fixture("escapes.json")).as_array();
    ASSERT_EQ(escapes.size(), 5u);
    EXPECT_EQ(escapes[0].as_object()[2].second, Value("\""));
    EXPECT_EQ(escapes[1].as_object()[2].second, Value("\\"));
    EXPECT_EQ(escapes[2].as_object()[2].second, Value("\xC3\xA9"));
    EXPECT_TRUE(escapes[3].as_object()[2].second.is_null());
    const Member& note = escapes[4].as_object()[2];
    EXPECT_EQ(note.first, "text\n\"name\"");
    using namespace std::string_literals;
    EXPECT_EQ(note.second,
              Value("tab\t cr\r lf\n bs\b ff\f nul\0 us\x1F del\x7F slash/ \xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"s));

    // Beyond U+FFFF: one four-byte character; lone surrogates in their three-byte form.
    const Array beyond = read_json(fixture("beyond_bmp.json")).as_array();
    EXPECT_EQ(beyond[0].as_object()[2].second, Value("\xF0\x9F\x98\x80"));
    EXPECT_EQ(beyond[1].as_object()[2].second, Value("\xF4\x8F\xBF\xBF"));
    EXPECT_EQ(beyond[2].as_object()[2].second,
              Value("\xF0\x9D\x84\x9E clef, \xF0\x90\x80\x80 first, lone \xED\xA0\x80 and \xED\xBF\xBF, "
                    "reversed \xED\xB0\x80\xED\xA0\x80"));

    const Value extra = Object{
        {"list", Array{1, Array{2, Array{}}, Object{}}},
        {"object", Object{{"a", Object{{"b", nullptr}}}}},
        {"flags", Array{true, false}},
        {"empty", Object{}},
    };
    EXPECT_EQ(*find_member(read_json(fixture("nested_member.json")).as_array()[0].as_object(), "extra"), extra);

    const double inf = std::numeric_limits<double>::infinity();
    const double delays[] = {1e-05, 1e16, 0.0001, -0.0,    std::nan(""), inf, -inf, 1.5e-05, 1.5e16, 9999999999999998.0,
                             0.1,   2.0,  5e-324, 0.015625};
    const Array numbers = read_json(fixture("number_forms.json")).as_array();
    ASSERT_EQ(numbers.size(), std::size(delays));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const Value& delay = numbers[i].as_object()[0].second;
        ASSERT_TRUE(delay.is_double()) << i;
        if (std::isnan(delays[i]))
            EXPECT_TRUE(std::isnan(delay.as_double()));
        else
            EXPECT_EQ(std::bit_cast<std::uint64_t>(delay.as_double()), std::bit_cast<std::uint64_t>(delays[i])) << i;
    }
}

TEST(ScriptLayout, NumberForms) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Value value;
        const char* text;
    };
    const Case cases[] = {
        {1e-05, "1e-05"},
        {1.5e-05, "1.5e-05"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e15, "1000000000000000.0"},
        {123456.789, "123456.789"},
        {2.0, "2.0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {-1.25, "-1.25"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {5e-324, "5e-324"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {-1e100, "-1e+100"},
        {std::nan(""), "NaN"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
        {0, "0"},
        {-7, "-7"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {BigInteger{"99999999999999999999999"}, "99999999999999999999999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(write_json(c.value), c.text);
        Value back = read_json(c.text);
        if (c.value.is_double() && std::isnan(c.value.as_double()))
            EXPECT_TRUE(back.is_double() && std::isnan(back.as_double()));
        else if (c.value.is_double())
            EXPECT_EQ(std::bit_cast<std::uint64_t>(back.as_double()), std::bit_cast<std::uint64_t>(c.value.as_double()))
                << c.text;
        else
            EXPECT_EQ(back, c.value) << c.text;
    }
}

// Shortest digits, nearest where several qualify, and the choice of form, over many doubles.
TEST(ScriptLayout, DoublesAreWrittenAsPythonWritesThem) {
    std::mt19937_64 random(20240601);
    Array values;
    std::string hex_lines;
    for (int i = 0; i < 40000; ++i) {
        double x = 0.0;
        if (i % 2 == 0) {
            do
                x = std::bit_cast<double>(random());
            while (!std::isfinite(x));
        } else {
            // Few digits at every scale, where the form changes.
            x = static_cast<double>(random() % 100000) * std::pow(10.0, static_cast<int>(random() % 40) - 25);
        }
        values.emplace_back(x);
        char line[64];
        std::snprintf(line, sizeof line, "%a\n", x);
        hex_lines += line;
    }
    std::string reference = test::python_dump_hex_doubles(hex_lines);
    EXPECT_EQ(write_json(Value(values)), reference);

    // Read back, as plain values and as the delays of records, every double is the same to the bit.
    const Array back = read_json(reference).as_array();
    ActionList moves;
    for (const Value& v : values)
        moves.push_back(Action::mouse_move(v.as_double(), 1, 2));
    const ActionList moves_back = read_script(write_script(moves));
    ASSERT_EQ(back.size(), values.size());
    ASSERT_EQ(moves_back.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto bits = std::bit_cast<std::uint64_t>(values[i].as_double());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back[i].as_double()), bits) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(moves_back[i].compact().delay), bits) << i;
    }
}

} // namespace
} // namespace mirvane
