#include "scripts/json_parser.h"
#include "scripts/script_file.h"
#include "engine/utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace mirvane {
namespace {

constexpr std::size_t INDEXED_OBJECT_SIZE = 16; // from this many members, names are found by hashing

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// The value of a number that std::from_chars found out of range: its magnitude is beyond the
// largest double (infinity) or below half the smallest (zero), as `text` tells.
double out_of_range_number(std::string_view text) {
    bool negative = text.starts_with('-');
    std::size_t exponent_at = text.find_first_of("eE");
    std::string_view mantissa = text.substr(negative ? 1 : 0, exponent_at - (negative ? 1 : 0));
    std::size_t point = mantissa.find('.');
    std::string_view integer_part = mantissa.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    // Decimal exponent of the first non-zero digit.
    long long leading = 0;
    std::size_t first = integer_part.find_first_not_of('0');
    if (first != std::string_view::npos)
        leading = static_cast<long long>(integer_part.size() - first) - 1;
    else
        leading = -static_cast<long long>(fraction.find_first_not_of('0')) - 1;
    long long exponent = 0;
    if (exponent_at != std::string_view::npos) {
        std::string_view digits = text.substr(exponent_at + 1);
        bool exponent_negative = digits.starts_with('-');
        if (digits.starts_with('-') || digits.starts_with('+'))
            digits.remove_prefix(1);
        for (char c : digits)
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (exponent_negative)
            exponent = -exponent;
    }
    double magnitude = leading + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

void add_member(Object& members, std::unordered_map<std::string, std::size_t>& index, const std::string& name,
                Value value) {
    if (index.empty()) {
        for (auto& member : members) {
            if (member.first == name) {
                member.second = std::move(value);
                return;
            }
        }
        members.emplace_back(name, std::move(value));
        if (members.size() == INDEXED_OBJECT_SIZE)
            for (std::size_t i = 0; i < members.size(); ++i)
                index.emplace(members[i].first, i);
        return;
    }
    auto [found, added] = index.try_emplace(name, members.size());
    if (added)
        members.emplace_back(name, std::move(value));
    else
        members[found->second].second = std::move(value);
}

} // namespace

JsonParser::JsonParser(std::string_view text, bool text_start)
    : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
    if (text_start && text.starts_with("\xEF\xBB\xBF"))
        begin_ = p_ += 3;
}

void JsonParser::begin_document() {
    skip_whitespace();
    if (p_ == end_)
        throw ScriptError("le fichier est vide");
}

bool JsonParser::scan_int32(std::int32_t& out) {
    const char* q = p_;
    bool negative = q < end_ && *q == '-';
    if (negative)
        ++q;
    if (q == end_ || !is_digit(*q))
        return false;
    std::int64_t magnitude = 0;
    if (*q == '0') {
        ++q;
    } else {
        for (int digits = 0; q < end_ && is_digit(*q); ++q, ++digits) {
            if (digits == 10)
                return false;
            magnitude = magnitude * 10 + (*q - '0');
        }
    }
    if (q < end_ && (is_digit(*q) || *q == '.' || *q == 'e' || *q == 'E'))
        return false;
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(value);
    p_ = q;
    return true;
}

bool JsonParser::scan_double(double& out) {
    const char* q = p_;
    auto digits = [&] {
        const char* first = q;
        while (q < end_ && is_digit(*q))
            ++q;
        return q != first;
    };
    if (q < end_ && *q == '-')
        ++q;
    if (q < end_ && *q == '0')
        ++q;
    else if (!digits())
        return false;
    bool fraction = q < end_ && *q == '.';
    if (fraction && (++q, !digits()))
        return false;
    bool exponent = q < end_ && (*q == 'e' || *q == 'E');
    if (exponent) {
        ++q;
        if (q < end_ && (*q == '+' || *q == '-'))
            ++q;
        if (!digits())
            return false;
    }
    if (!fraction && !exponent)
        return false;
    auto result = std::from_chars(p_, q, out);
    if (result.ec != std::errc() || result.ptr != q)
        return false;
    p_ = q;
    return true;
}

void JsonParser::finish() {
    skip_whitespace();
    if (p_ != end_)
        fail_unexpected("la fin du texte");
}

Value JsonParser::parse_value(int level) {
    skip_whitespace();
    switch (peek()) {
    case '{': {
        check_nesting(level + 1);
        ++p_;
        Object members;
        parse_members(members, level + 1);
        return Value(std::move(members));
    }
    case '[':
        return parse_array(level + 1);
    case '"': {
        std::string text;
        parse_string(text);
        return Value(std::move(text));
    }
    case 't':
        expect_word("true");
        return Value(true);
    case 'f':
        expect_word("false");
        return Value(false);
    case 'n':
        expect_word("null");
        return Value(nullptr);
    case 'N':
        expect_word("NaN");
        return Value(std::numeric_limits<double>::quiet_NaN());
    case 'I':
        expect_word("Infinity");
        return Value(std::numeric_limits<double>::infinity());
    default:
        if (peek() == '-' || is_digit(peek()))
            return parse_number();
        fail_unexpected("une valeur");
    }
}

void JsonParser::check_nesting(int level) const {
    if (level > MAX_NESTING)
        fail(offset(),
             "JSON trop imbriqué : plus de " + std::to_string(MAX_NESTING) + " niveaux de tableaux et d'objets");
}

Value JsonParser::parse_array(int level) {
    check_nesting(level);
    ++p_;
    Array elements;
    skip_whitespace();
    if (consume(']'))
        return Value(std::move(elements));
    for (;;) {
        elements.push_back(parse_value(level));
        skip_whitespace();
        if (consume(','))
            continue;
        if (consume(']'))
            return Value(std::move(elements));
        fail_unexpected("« , » ou « ] »");
    }
}

void JsonParser::parse_members(Object& members, int level) {
    members.clear();
    std::unordered_map<std::string, std::size_t> index;
    skip_whitespace();
    if (consume('}'))
        return;
    std::string name;
    for (;;) {
        skip_whitespace();
        if (peek() != '"')
            fail_unexpected("un nom de membre entre guillemets");
        parse_string(name);
        skip_whitespace();
        if (!consume(':'))
            fail_unexpected("« : »");
        add_member(members, index, name, parse_value(level));
        skip_whitespace();
        if (consume(','))
            continue;
        if (consume('}'))
            return;
        fail_unexpected("« , » ou « } »");
    }
}

Value JsonParser::parse_number() {
    const char* start = p_;
    bool integer = true;
    consume('-');
    if (peek() == 'I') {
        expect_word("Infinity");
        return Value(-std::numeric_limits<double>::infinity());
    }
    if (consume('0')) {
    } else if (is_digit(peek())) {
        while (is_digit(peek()))
            ++p_;
    } else {
        fail_unexpected("un chiffre");
    }
    if (consume('.')) {
        integer = false;
        if (!is_digit(peek()))
            fail_unexpected("un chiffre après le point");
        while (is_digit(peek()))
            ++p_;
    }
    if (peek() == 'e' || peek() == 'E') {
        ++p_;
        integer = false;
        if (!consume('+'))
            consume('-');
        if (!is_digit(peek()))
            fail_unexpected("un chiffre dans l'exposant");
        while (is_digit(peek()))
            ++p_;
    }
    if (integer) {
        std::int64_t i = 0;
        auto result = std::from_chars(start, p_, i);
        if (result.ec == std::errc::result_out_of_range)
            return Value(BigInteger{std::string(start, p_)});
        return Value(i);
    }
    double x = 0.0;
    auto result = std::from_chars(start, p_, x);
    if (result.ec == std::errc::result_out_of_range)
        x = out_of_range_number(std::string_view(start, static_cast<std::size_t>(p_ - start)));
    return Value(x);
}

void JsonParser::expect_word(std::string_view word) {
    if (std::string_view(p_, static_cast<std::size_t>(end_ - p_)).starts_with(word)) {
        p_ += word.size();
        return;
    }
    const char* stop = p_;
    while (stop < end_ && stop - p_ < 24 && (std::isalnum(static_cast<unsigned char>(*stop)) || *stop == '_'))
        ++stop;
    fail(offset(), "JSON invalide : mot inconnu « " + std::string(p_, stop) + " » (attendu : une valeur)");
}

void JsonParser::fail(std::size_t at, const std::string& reason) const {
    throw ScriptError(reason + " (" + location(at) + ")");
}

void JsonParser::fail_unexpected(std::string_view expected) const {
    std::string tail = expected.empty() ? std::string() : " (attendu : " + std::string(expected) + ")";
    if (p_ == end_)
        fail(offset(), "JSON invalide : fin du texte inattendue" + tail);
    auto c = static_cast<unsigned char>(*p_);
    if (c == 0)
        fail(offset(), "le fichier contient un octet nul");
    if (c >= 0x80) {
        char32_t cp = 0;
        std::size_t length = utf8::decode(reinterpret_cast<const unsigned char*>(p_),
                                          reinterpret_cast<const unsigned char*>(end_), cp, false);
        if (length == 0)
            fail(offset(), "le texte n'est pas de l'UTF-8 valide");
        fail(offset(), "JSON invalide : caractère « " + std::string(p_, length) + " » inattendu" + tail);
    }
    if (c < 0x20 || c == 0x7F)
        fail(offset(), "JSON invalide : caractère de contrôle " + code_point_name(c) + " inattendu" + tail);
    fail(offset(), "JSON invalide : caractère « " + std::string(1, static_cast<char>(c)) + " » inattendu" + tail);
}

std::string JsonParser::location(std::size_t at) const {
    std::size_t line = 1, column = 1;
    for (const char* q = begin_; q < begin_ + at; ++q) {
        if (*q == '\n') {
            ++line;
            column = 1;
        } else if (!utf8::is_continuation(static_cast<unsigned char>(*q))) {
            ++column;
        }
    }
    return "ligne " + std::to_string(line) + ", colonne " + std::to_string(column);
}

std::string_view json_kind_name(const Value& value) {
    if (value.is_null())
        return "null";
    if (value.is_bool())
        return "un booléen";
    if (value.is_number())
        return "un nombre";
    if (value.is_string())
        return "un texte";
    if (value.is_array())
        return "un tableau";
    return "un objet";
}

} // namespace mirvane
