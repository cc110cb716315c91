// Pieces of the script layout, shared by the generic writer and the script writer.
#pragma once

#include "engine/value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mirvane::json_text {

#ifdef _WIN32
inline constexpr std::string_view LINE_END = "\r\n";
#else
inline constexpr std::string_view LINE_END = "\n";
#endif

inline constexpr int INDENT = 4;

// A line end followed by the indentation of `level`.
void append_line_start(std::string& out, int level);

// A text in double quotes, in pure ASCII. `text` is UTF-8, generalized for lone surrogates;
// throws ScriptError if it is not.
void append_string(std::string& out, std::string_view text);

// The shortest text that reads back as `x`, in Python's repr form.
void append_double(std::string& out, double x);
void append_integer(std::string& out, std::int64_t i);

// The same texts written at `p`, which has room for MAX_NUMBER_TEXT bytes; return their end.
inline constexpr std::size_t MAX_NUMBER_TEXT = 32;
char* format_double(char* p, double x);
char* format_integer(char* p, std::int64_t i);

// A value whose first line continues the current line and whose further lines are indented
// from `level` (the level of the line it starts on).
void append_value(std::string& out, const Value& value, int level);
void append_object(std::string& out, const Object& object, int level);

} // namespace mirvane::json_text
