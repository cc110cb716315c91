#include "engine/packed_object.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace mirvane {
namespace {

enum Tag : char { NUL, FALSE, TRUE, INTEGER, BIG_INTEGER, DOUBLE, TEXT, ARRAY, OBJECT };

void put_size(std::uint64_t n, std::string& out) {
    while (n >= 0x80) {
        out += static_cast<char>(0x80 | (n & 0x7F));
        n >>= 7;
    }
    out += static_cast<char>(n);
}

void put_text(std::string_view text, std::string& out) {
    put_size(text.size(), out);
    out += text;
}

void put_value(const Value& value, std::string& out);

bool is_container(const Value& value) {
    return value.is_array() || value.is_object();
}

void put_members(std::span<const Member> members, std::string& out) {
    put_size(members.size(), out);
    for (const auto& [name, value] : members) {
        put_text(name, out);
        put_value(value, out);
    }
}

void put_value(const Value& value, std::string& out) {
    if (value.is_null()) {
        out += NUL;
    } else if (value.is_bool()) {
        out += value.as_bool() ? TRUE : FALSE;
    } else if (value.is_integer()) {
        // Zigzag: small magnitudes of either sign take few bytes.
        auto i = static_cast<std::uint64_t>(value.as_integer());
        out += INTEGER;
        put_size((i << 1) ^ (value.as_integer() < 0 ? ~std::uint64_t{0} : 0), out);
    } else if (value.is_big_integer()) {
        out += BIG_INTEGER;
        put_text(value.as_big_integer().digits, out);
    } else if (value.is_double()) {
        out += DOUBLE;
        auto bits = std::bit_cast<std::uint64_t>(value.as_double());
        for (int i = 0; i < 8; ++i)
            out += static_cast<char>(bits >> (8 * i));
    } else if (value.is_string()) {
        out += TEXT;
        put_text(value.as_string(), out);
    } else if (value.is_array()) {
        out += ARRAY;
        put_size(value.as_array().size(), out);
        for (const Value& item : value.as_array())
            put_value(item, out);
    } else {
        out += OBJECT;
        put_members(value.as_object(), out);
    }
}

// Reads what pack_object() wrote. The bytes come from pack_object() in this process; running past
// their end can only be a fault here, and is reported as one.
class Reader {
public:
    explicit Reader(std::string_view packed) : rest_(packed) {}

    // `sized`: the outer object, whose container members' values carry their length after their tag.
    Object members(bool sized) {
        Object o;
        std::uint64_t count = size();
        o.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::string name = text();
            o.emplace_back(std::move(name), value(sized));
        }
        return o;
    }

    Object top_scalar_members(std::span<const std::string_view> names) {
        Object o;
        std::uint64_t count = size();
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::string_view name = text_view(); // copied only when wanted
            const bool wanted = std::find(names.begin(), names.end(), name) != names.end();
            const char tag = rest_.empty() ? char{NUL} : rest_.front();
            if (tag == ARRAY || tag == OBJECT) {
                byte();
                skip(size());
                if (wanted)
                    o.emplace_back(std::string(name), tag == ARRAY ? Value(Array{}) : Value(Object{}));
            } else if (wanted) {
                o.emplace_back(std::string(name), value(false));
            } else {
                skip_scalar();
            }
        }
        return o;
    }

private:
    void skip(std::uint64_t n) {
        if (n > rest_.size())
            throw std::logic_error("packed object ends early");
        rest_.remove_prefix(n);
    }
    void skip_scalar() {
        switch (byte()) {
        case INTEGER:
            size();
            return;
        case BIG_INTEGER:
        case TEXT:
            skip(size());
            return;
        case DOUBLE:
            skip(8);
            return;
        case NUL:
        case FALSE:
        case TRUE:
            return;
        default:
            throw std::logic_error("packed object holds an unknown kind");
        }
    }
    char byte() {
        if (rest_.empty())
            throw std::logic_error("packed object ends early");
        char c = rest_.front();
        rest_.remove_prefix(1);
        return c;
    }
    std::uint64_t size() {
        std::uint64_t n = 0;
        for (int shift = 0;; shift += 7) {
            auto b = static_cast<unsigned char>(byte());
            n |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return n;
        }
    }
    // A text as it lies in the packed bytes, valid as long as they are.
    std::string_view text_view() {
        std::uint64_t n = size();
        if (n > rest_.size())
            throw std::logic_error("packed object ends early");
        std::string_view t = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return t;
    }
    std::string text() { return std::string(text_view()); }
    // `sized`: a member of the outer object, whose container values carry their length.
    Value value(bool sized) {
        const char tag = byte();
        if (sized && (tag == ARRAY || tag == OBJECT))
            size();
        switch (tag) {
        case NUL:
            return Value();
        case FALSE:
            return Value(false);
        case TRUE:
            return Value(true);
        case INTEGER: {
            std::uint64_t z = size();
            return Value(static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1)));
        }
        case BIG_INTEGER:
            return Value(BigInteger{text()});
        case DOUBLE: {
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(byte())) << (8 * i);
            return Value(std::bit_cast<double>(bits));
        }
        case TEXT:
            return Value(text());
        case ARRAY: {
            Array a;
            std::uint64_t count = size();
            a.reserve(count);
            for (std::uint64_t i = 0; i < count; ++i)
                a.push_back(value(false));
            return Value(std::move(a));
        }
        case OBJECT:
            return Value(members(false));
        }
        throw std::logic_error("packed object holds an unknown kind");
    }

    std::string_view rest_;
};

} // namespace

void pack_object(std::span<const Member> members, std::string& out) {
    put_size(members.size(), out);
    std::string packed_value;
    for (const auto& [name, value] : members) {
        put_text(name, out);
        if (!is_container(value)) {
            put_value(value, out);
            continue;
        }
        packed_value.clear();
        put_value(value, packed_value);
        out += packed_value.front();
        put_size(packed_value.size() - 1, out);
        out.append(packed_value, 1);
    }
}

Object unpack_object(std::string_view packed) {
    return Reader(packed).members(true);
}

Object unpack_scalar_members(std::string_view packed, std::span<const std::string_view> names) {
    return Reader(packed).top_scalar_members(names);
}

} // namespace mirvane
