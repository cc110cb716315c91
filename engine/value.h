// A JSON value as script files hold it: null, boolean, integer, double, text, array or object.
//
// Objects keep their members in file order. Texts are UTF-8; a lone UTF-16 surrogate read from a
// "\udXXX" escape is kept in its three-byte generalized UTF-8 form so that it can be written back
// as the same escape. Integers that do not fit in 64 bits are kept as their decimal text so that
// they are written back unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mirvane {

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;

// An integer beyond the 64-bit range, as its decimal digits with an optional leading '-'.
struct BigInteger {
    std::string digits;
    bool operator==(const BigInteger&) const = default;
};

class Value {
public:
    using Storage = std::variant<std::nullptr_t, bool, std::int64_t, BigInteger, double, std::string, Array, Object>;

    Value() : storage_(nullptr) {}
    Value(std::nullptr_t) : storage_(nullptr) {}
    Value(bool b) : storage_(b) {}
    Value(int i) : storage_(std::int64_t{i}) {}
    Value(std::int64_t i) : storage_(i) {}
    Value(BigInteger b) : storage_(std::move(b)) {}
    Value(double d) : storage_(d) {}
    Value(std::string s) : storage_(std::move(s)) {}
    Value(const char* s) : storage_(std::string(s)) {}
    Value(Array a) : storage_(std::move(a)) {}
    Value(Object o) : storage_(std::move(o)) {}

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(storage_); }
    bool is_bool() const { return std::holds_alternative<bool>(storage_); }
    bool is_integer() const { return std::holds_alternative<std::int64_t>(storage_); }
    bool is_big_integer() const { return std::holds_alternative<BigInteger>(storage_); }
    bool is_double() const { return std::holds_alternative<double>(storage_); }
    bool is_number() const { return is_integer() || is_big_integer() || is_double(); }
    bool is_string() const { return std::holds_alternative<std::string>(storage_); }
    bool is_array() const { return std::holds_alternative<Array>(storage_); }
    bool is_object() const { return std::holds_alternative<Object>(storage_); }

    bool as_bool() const { return std::get<bool>(storage_); }
    std::int64_t as_integer() const { return std::get<std::int64_t>(storage_); }
    const BigInteger& as_big_integer() const { return std::get<BigInteger>(storage_); }
    double as_double() const { return std::get<double>(storage_); }
    const std::string& as_string() const { return std::get<std::string>(storage_); }
    const Array& as_array() const { return std::get<Array>(storage_); }
    Array& as_array() { return std::get<Array>(storage_); }
    const Object& as_object() const { return std::get<Object>(storage_); }
    Object& as_object() { return std::get<Object>(storage_); }

    // Any number as a double (a big integer through its text); NaN for anything else.
    double number_or_nan() const;

    const Storage& storage() const { return storage_; }
    bool operator==(const Value& other) const { return storage_ == other.storage_; }

private:
    Storage storage_;
};

// The member of an object with this name, or nullptr.
const Value* find_member(std::span<const Member> object, std::string_view name);

} // namespace mirvane
