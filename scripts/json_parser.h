// The JSON reader behind read_json and read_script: one pass over one text, no copies of it.
#pragma once

#include "engine/value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace mirvane {

class JsonParser {
public:
    // `text` must outlive the parser. A UTF-8 byte order mark at its start is skipped;
    // offsets and columns count from after it.
    explicit JsonParser(std::string_view text);

    // Skips whitespace and fails if nothing else is left: the text is empty.
    void begin_document();
    // Skips spaces, tabs, line feeds and carriage returns.
    void skip_whitespace();
    // The next byte (0 to 255), or -1 at the end of the text.
    int peek() const { return p_ < end_ ? static_cast<unsigned char>(*p_) : -1; }
    // Consumes `c` if it comes next.
    bool consume(char c);
    std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

    // The value that starts after any whitespace here. `level` is the number of arrays and
    // objects around it; one that would go deeper than MAX_NESTING fails.
    Value parse_value(int level);
    // The members of an object at nesting `level` whose "{" was just consumed, up to its "}",
    // into `members` (cleared first, its capacity kept). A repeated name keeps its first place
    // and takes the last value.
    void parse_members(Object& members, int level);
    // Only whitespace may follow.
    void finish();

    // Throws ScriptError with `reason` and the line and column of `at`.
    [[noreturn]] void fail(std::size_t at, const std::string& reason) const;
    // Throws ScriptError describing what stands at the current position instead of `expected`.
    [[noreturn]] void fail_unexpected(std::string_view expected) const;
    // "ligne L, colonne C" of a byte offset; columns count characters.
    std::string location(std::size_t at) const;

private:
    // Fails if an array or object at this nesting level would be too deep.
    void check_nesting(int level) const;
    Value parse_array(int level);
    Value parse_number();
    void parse_string(std::string& out);
    void parse_escape(std::string& out);
    void expect_word(std::string_view word);

    const char* begin_;
    const char* p_;
    const char* end_;
};

// "un nombre", "un texte", "un objet"...: what a value is, for messages.
std::string_view json_kind_name(const Value& value);

} // namespace mirvane
