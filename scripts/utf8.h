// UTF-8 decoding for the script reader and writer.
#pragma once

#include <cstddef>

namespace mirvane::utf8 {

inline bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Decodes the sequence at `p` (before `end`) into `cp` and returns its length in bytes, or 0 if
// it is not a valid, shortest-form sequence of a code point up to U+10FFFF. Surrogates (U+D800 to
// U+DFFF) count as valid only when `allow_surrogates` is set: the generalized form that keeps a
// lone surrogate escape of a JSON text.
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

} // namespace mirvane::utf8
