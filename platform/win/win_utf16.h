// UTF-8 text, as paths travel through the program, to and from the UTF-16 of Windows' wide calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvane {

// The UTF-16 form of UTF-8 text; nothing when the text is not valid UTF-8.
std::optional<std::wstring> utf8_to_utf16(std::string_view text);

// The UTF-8 form of UTF-16 text; a lone surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::wstring_view text);

} // namespace mirvane
