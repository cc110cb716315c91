#include "engine/repeat_count.h"

#include <limits>

namespace mirvane {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::int64_t pass_limit_from_text(std::string_view text) {
    constexpr std::int64_t NOT_A_COUNT = 1;
    constexpr std::int64_t LARGEST = std::numeric_limits<std::int64_t>::max();

    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !is_digit(text.front()) || !is_digit(text.back()))
        return NOT_A_COUNT;

    // Magnitude, held at LARGEST once it goes beyond.
    std::int64_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '_') {
            // Between two digits only: the ends are digits (checked above), so look at the left.
            if (!is_digit(text[i - 1]))
                return NOT_A_COUNT;
            continue;
        }
        if (!is_digit(c))
            return NOT_A_COUNT;
        int digit = c - '0';
        value = value > (LARGEST - digit) / 10 ? LARGEST : value * 10 + digit;
    }
    if (negative || value == 0)
        return NOT_A_COUNT;
    return value;
}

} // namespace mirvane
