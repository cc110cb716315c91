#include "engine/value.h"

#include <cmath>
#include <cstdlib>

namespace mirvane {

double Value::number_or_nan() const {
    if (is_integer())
        return static_cast<double>(as_integer());
    if (is_double())
        return as_double();
    if (is_big_integer())
        return std::strtod(as_big_integer().digits.c_str(), nullptr);
    return std::nan("");
}

const Value* find_member(std::span<const Member> object, std::string_view name) {
    for (const auto& [key, value] : object)
        if (key == name)
            return &value;
    return nullptr;
}

} // namespace mirvane
