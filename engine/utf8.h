// UTF-8 for the whole program: the key texts of recordings and the script reader and writer.
//
// Text is "generalized" UTF-8 where it may hold a lone surrogate (U+D800 to U+DFFF), as a JSON
// string escape can: such a code point is encoded as any other three-byte one. Everything else is
// strict: shortest form only, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane::utf8 {

inline bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Decodes the sequence at `p` (before `end`, which is past `p`) into `cp` and returns its length
// in bytes, or 0 if it is not a valid, shortest-form sequence of a code point up to U+10FFFF.
// Surrogates count as valid only when `allow_surrogates` is set.
inline std::size_t decode(const unsigned char* p, const unsigned char* end, char32_t& cp, bool allow_surrogates) {
    std::size_t available = static_cast<std::size_t>(end - p);
    unsigned char lead = p[0];
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if (lead < 0xC2)
        return 0;
    if (lead < 0xE0) {
        if (available < 2 || !is_continuation(p[1]))
            return 0;
        cp = (char32_t(lead & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (lead < 0xF0) {
        if (available < 3 || !is_continuation(p[1]) || !is_continuation(p[2]))
            return 0;
        cp = (char32_t(lead & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        if (cp < 0x800 || (!allow_surrogates && cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        return 3;
    }
    if (lead < 0xF5) {
        if (available < 4 || !is_continuation(p[1]) || !is_continuation(p[2]) || !is_continuation(p[3]))
            return 0;
        cp = (char32_t(lead & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
             (p[3] & 0x3F);
        if (cp < 0x10000 || cp > 0x10FFFF)
            return 0;
        return 4;
    }
    return 0;
}

// Appends the generalized UTF-8 form of `cp`, which must be at most U+10FFFF.
inline void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The one code point that `text` encodes in generalized UTF-8, if it encodes exactly one.
inline std::optional<char32_t> single_code_point(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    char32_t cp = 0;
    if (decode(p, p + text.size(), cp, true) != text.size())
        return std::nullopt;
    return cp;
}

} // namespace mirvane::utf8
