// The repeat count that the user types: the whole-number rule and the pass limit it gives.
#pragma once

#include <cstdint>
#include <string_view>

namespace mirvane {

// The pass limit for the repeat-count text: optional white space (space, \t, \n, \v, \f, \r), an
// optional '+' or '-', decimal digits with single '_' allowed between two digits, optional white
// space. A number of 1 or more is the limit (one beyond the 64-bit signed range counts as the
// largest, INT64_MAX); 0, a negative number or any other text gives 1.
std::int64_t pass_limit_from_text(std::string_view text);

} // namespace mirvane
