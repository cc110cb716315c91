// The JSON reader's strings: quoted texts, their escapes and their UTF-8 checks.
#include "scripts/json_parser.h"
#include "scripts/script_file.h"
#include "engine/utf8.h"

namespace mirvane {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string code_point_name(char32_t cp) {
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string name = "U+";
    for (int shift = cp > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
        name += HEX[(cp >> shift) & 0xF];
    return name;
}

bool JsonParser::scan_plain_string(std::string_view& out) {
    if (p_ == end_ || *p_ != '"')
        return false;
    for (const char* q = p_ + 1; q < end_; ++q) {
        auto c = static_cast<unsigned char>(*q);
        if (c == '"') {
            out = std::string_view(p_ + 1, static_cast<std::size_t>(q - p_ - 1));
            p_ = q + 1;
            return true;
        }
        if (c < 0x20 || c >= 0x7F || c == '\\')
            return false;
    }
    return false;
}

void JsonParser::parse_string(std::string& out) {
    const std::size_t start = offset();
    ++p_; // the opening quote
    out.clear();
    for (;;) {
        const char* run = p_;
        while (p_ < end_) {
            auto c = static_cast<unsigned char>(*p_);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
                break;
            ++p_;
        }
        out.append(run, p_);
        if (p_ == end_)
            fail(start, "JSON invalide : texte sans guillemet fermant");
        auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            return;
        }
        if (c == '\\') {
            parse_escape(out);
        } else if (c >= 0x80) {
            char32_t cp = 0;
            std::size_t length = utf8::decode(reinterpret_cast<const unsigned char*>(p_),
                                              reinterpret_cast<const unsigned char*>(end_), cp, false);
            if (length == 0)
                fail_unexpected("");
            out.append(p_, length);
            p_ += length;
        } else if (c == 0) {
            fail_unexpected("");
        } else {
            fail(offset(), "JSON invalide : caractère de contrôle " + code_point_name(c) + " dans un texte");
        }
    }
}

void JsonParser::parse_escape(std::string& out) {
    const std::size_t start = offset();
    ++p_; // the backslash
    if (p_ == end_)
        fail(start, "JSON invalide : texte sans guillemet fermant");
    char c = *p_++;
    switch (c) {
    case '"':
    case '\\':
    case '/':
        out += c;
        return;
    case 'b':
        out += '\b';
        return;
    case 'f':
        out += '\f';
        return;
    case 'n':
        out += '\n';
        return;
    case 'r':
        out += '\r';
        return;
    case 't':
        out += '\t';
        return;
    case 'u':
        break;
    default:
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            --p_;
            fail_unexpected("une séquence d'échappement");
        }
        fail(start, "JSON invalide : séquence d'échappement « \\" + std::string(1, c) + " » inconnue");
    }
    auto read_unit = [&](const char* at) -> int {
        if (end_ - at < 4)
            return -1;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hex_value(at[i]);
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    };
    int unit = read_unit(p_);
    if (unit < 0)
        fail(start, "JSON invalide : « \\u » doit être suivi de quatre chiffres hexadécimaux");
    p_ += 4;
    char32_t cp = static_cast<char32_t>(unit);
    // A high surrogate followed by the escape of a low one is one character; any other surrogate
    // stays alone, in generalized UTF-8.
    if (unit >= 0xD800 && unit <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
        int low = read_unit(p_ + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
            p_ += 6;
        }
    }
    utf8::append(out, cp);
}

} // namespace mirvane
