// The JSON reader behind read_json and read_script: one pass over one text, no copies of it.
#pragma once

#include "engine/value.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace mirvane {

class JsonParser {
public:
    // `text` must outlive the parser. Where it is the start of a whole text, a UTF-8 byte order
    // mark there is skipped; offsets and columns count from after it.
    explicit JsonParser(std::string_view text, bool text_start = true);

    // Skips whitespace and fails if nothing else is left: the text is empty.
    void begin_document();
    // Skips spaces, tabs, line feeds and carriage returns.
    void skip_whitespace() {
        while (p_ < end_ && static_cast<unsigned char>(*p_) <= ' ') {
            if (*p_ == ' ')
                skip_spaces();
            else if (*p_ == '\n' || *p_ == '\r' || *p_ == '\t')
                ++p_;
            else
                return;
        }
    }
    // The next byte (0 to 255), or -1 at the end of the text.
    int peek() const { return p_ < end_ ? static_cast<unsigned char>(*p_) : -1; }
    // Consumes `c` if it comes next.
    bool consume(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
    // Goes back to an earlier offset, to read the same text another way.
    void rewind(std::size_t at) { p_ = begin_ + at; }

    // Quick reads for texts of a known shape. Each consumes what it read and returns true, or
    // returns false with the position unspecified (rewind, then read with parse_value).
    // Exactly these bytes; consume_exact when their number is known where it is called.
    bool consume_bytes(std::string_view bytes) {
        if (remaining() < bytes.size() || !equal_bytes(p_, bytes.data(), bytes.size()))
            return false;
        p_ += bytes.size();
        return true;
    }
    template <std::size_t SIZE> bool consume_exact(const char* bytes) {
        if (remaining() < SIZE || !equal_bytes(p_, bytes, SIZE))
            return false;
        p_ += SIZE;
        return true;
    }
    // An integer without fraction or exponent, in the 32-bit range.
    bool scan_int32(std::int32_t& out);
    // A number with a fraction or an exponent (a double), in the range of doubles.
    bool scan_double(double& out);
    // A text in double quotes of printable ASCII characters without escapes, as a view of the text.
    bool scan_plain_string(std::string_view& out);
    // The text in double quotes that starts here, with its escapes resolved.
    void parse_string(std::string& out);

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
    // memcmp(a, b, size) == 0, in 8-byte steps that inline when the size is a constant.
    static bool equal_bytes(const char* a, const char* b, std::size_t size) {
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t wa, wb;
            std::memcpy(&wa, a + i, 8);
            std::memcpy(&wb, b + i, 8);
            if (wa != wb)
                return false;
        }
        for (; i < size; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }

    // Skips a run of spaces, starting at one.
    void skip_spaces() {
        // Indentation comes in runs of spaces: eight at a time.
        constexpr std::uint64_t SPACES = 0x2020202020202020;
        while (end_ - p_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p_, sizeof word);
            std::uint64_t differ = word ^ SPACES;
            if (differ != 0) {
                p_ +=
                    (std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ)) /
                    8;
                return;
            }
            p_ += 8;
        }
        while (p_ < end_ && *p_ == ' ')
            ++p_;
    }

    // Fails if an array or object at this nesting level would be too deep.
    void check_nesting(int level) const;
    Value parse_array(int level);
    Value parse_number();
    void parse_escape(std::string& out);
    void expect_word(std::string_view word);

    const char* begin_;
    const char* p_;
    const char* end_;
};

// "U+0001", "U+1F600": a code point as messages name it.
std::string code_point_name(char32_t cp);

// "un nombre", "un texte", "un objet"...: what a value is, for messages.
std::string_view json_kind_name(const Value& value);

} // namespace mirvane
