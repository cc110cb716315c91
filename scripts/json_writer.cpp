#include "engine/utf8.h"
#include "scripts/json_text.h"
#include "scripts/script_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace mirvane {
namespace json_text {
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void append_unicode_escape(std::string& out, char32_t unit) {
    char escape[6] = {'\\',
                      'u',
                      HEX_DIGITS[(unit >> 12) & 0xF],
                      HEX_DIGITS[(unit >> 8) & 0xF],
                      HEX_DIGITS[(unit >> 4) & 0xF],
                      HEX_DIGITS[unit & 0xF]};
    out.append(escape, sizeof escape);
}

// The escape of an ASCII byte that does not stand for itself.
void append_ascii_escape(std::string& out, unsigned char c) {
    switch (c) {
    case '"':
        out += "\\\"";
        break;
    case '\\':
        out += "\\\\";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    case '\b':
        out += "\\b";
        break;
    case '\f':
        out += "\\f";
        break;
    default:
        append_unicode_escape(out, c);
    }
}

bool stands_for_itself(unsigned char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

template <class Container, class AppendItem>
void append_container(std::string& out, const Container& items, int level, char open, char close,
                      AppendItem append_item) {
    if (items.empty()) {
        out += open;
        out += close;
        return;
    }
    out += open;
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out += ',';
        first = false;
        append_line_start(out, level + 1);
        append_item(item);
    }
    append_line_start(out, level);
    out += close;
}

} // namespace

void append_line_start(std::string& out, int level) {
    out += LINE_END;
    out.append(static_cast<std::size_t>(level * INDENT), ' ');
}

void append_string(std::string& out, std::string_view text) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const auto* run = p;
        while (p < end && stands_for_itself(*p))
            ++p;
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end)
            break;
        if (*p < 0x80) {
            append_ascii_escape(out, *p++);
            continue;
        }
        char32_t cp = 0;
        std::size_t length = utf8::decode(p, end, cp, true);
        if (length == 0)
            throw ScriptError("un texte à écrire n'est pas de l'UTF-8 valide");
        p += length;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            append_unicode_escape(out, 0xD800 + (cp >> 10));
            append_unicode_escape(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_unicode_escape(out, cp);
        }
    }
    out += '"';
}

char* format_double(char* p, double x) {
    auto put = [&](std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    };
    if (std::isnan(x))
        return put("NaN");
    if (std::isinf(x))
        return put(x > 0 ? "Infinity" : "-Infinity");
    // Shortest digits, nearest to the exact value where several qualify: "-d.ddde+XX".
    char scientific[MAX_NUMBER_TEXT];
    char* end = std::to_chars(scientific, scientific + sizeof scientific, x, std::chars_format::scientific).ptr;
    char* e = std::find(scientific, end, 'e');
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    if (exponent < -4 || exponent >= 16) // already "1e-05", "1.5e+16"
        return put(std::string_view(scientific, static_cast<std::size_t>(end - scientific)));
    const char* first = scientific;
    if (*first == '-') {
        *p++ = '-';
        ++first;
    }
    char digits[MAX_NUMBER_TEXT];
    std::size_t count = 0;
    for (const char* d = first; d < e; ++d)
        if (*d != '.')
            digits[count++] = *d;
    if (exponent < 0) {
        p = put("0.");
        for (int i = -1; i > exponent; --i)
            *p++ = '0';
        return put(std::string_view(digits, count));
    }
    std::size_t integer_digits = static_cast<std::size_t>(exponent) + 1;
    if (count <= integer_digits) {
        p = put(std::string_view(digits, count));
        for (std::size_t i = count; i < integer_digits; ++i)
            *p++ = '0';
        return put(".0");
    }
    p = put(std::string_view(digits, integer_digits));
    *p++ = '.';
    return put(std::string_view(digits + integer_digits, count - integer_digits));
}

char* format_integer(char* p, std::int64_t i) {
    return std::to_chars(p, p + MAX_NUMBER_TEXT, i).ptr;
}

void append_double(std::string& out, double x) {
    char text[MAX_NUMBER_TEXT];
    out.append(text, format_double(text, x));
}

void append_integer(std::string& out, std::int64_t i) {
    char text[MAX_NUMBER_TEXT];
    out.append(text, format_integer(text, i));
}

void append_value(std::string& out, const Value& value, int level) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                append_integer(out, v);
            } else if constexpr (std::is_same_v<T, BigInteger>) {
                out += v.digits;
            } else if constexpr (std::is_same_v<T, double>) {
                append_double(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                append_string(out, v);
            } else if constexpr (std::is_same_v<T, Array>) {
                append_container(out, v, level, '[', ']',
                                 [&](const Value& element) { append_value(out, element, level + 1); });
            } else {
                append_object(out, v, level);
            }
        },
        value.storage());
}

void append_object(std::string& out, const Object& object, int level) {
    append_container(out, object, level, '{', '}', [&](const Member& member) {
        append_string(out, member.first);
        out += ": ";
        append_value(out, member.second, level + 1);
    });
}

} // namespace json_text

std::string write_json(const Value& value) {
    std::string out;
    json_text::append_value(out, value, 0);
    return out;
}

} // namespace mirvane
