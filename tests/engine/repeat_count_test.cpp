#include "engine/repeat_count.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace mirvane {
namespace {

TEST(PassLimitFromText, WholeNumberRuleAsATable) {
    constexpr std::int64_t LARGEST = std::numeric_limits<std::int64_t>::max();
    const std::pair<std::string, std::int64_t> cases[] = {
        {"3", 3},
        {"0", 1},
        {"-4", 1},
        {"-0", 1},
        {"abc", 1},
        {"2.5", 1},
        {"", 1},
        {"   ", 1},
        {" 7 ", 7},
        {"\t\n\v\f\r7\r\f\v\n\t", 7},
        {"007", 7},
        {"+3", 3},
        {"+", 1},
        {"+-3", 1},
        {"1_000", 1000},
        {"1_2_3", 123},
        {"1__0", 1},
        {"_1", 1},
        {"1_", 1},
        {"+_1", 1},
        {"1 000", 1},
        {"3x", 1},
        {"0x10", 1},
        {"\xC2\xA0"
         "5",
         1},                 // no-break space is not white space here
        {"\xEF\xBC\x95", 1}, // full-width digit five
        {"9223372036854775807", LARGEST},
        {"9223372036854775808", LARGEST},
        {"99999999999999999999999999999", LARGEST},
        {"-99999999999999999999999999999", 1},
        {std::string("12\0"
                     "3",
                     4),
         1},
    };
    for (const auto& [text, limit] : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(pass_limit_from_text(text), limit);
    }
}

} // namespace
} // namespace mirvane
