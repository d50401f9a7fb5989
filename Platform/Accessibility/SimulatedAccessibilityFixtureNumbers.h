#pragma once

// Whole numbers read from a fixture or a world file. A JSON number is checked for its kind and
// for the range of the integer it becomes before it is converted: converting a fraction or a
// number out of range would wrap or be undefined.
//
//     if (auto pid = fixtureInteger<int32_t>(json["processIdentifier"])) { ... }

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace corvaline::ax {

// The number as a T; absent for a fraction (1.5, and 1e99 too), a whole number T cannot hold,
// or a value that is no number.
template <class T>
std::optional<T> fixtureInteger(const nlohmann::json& json) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    // Non-negative whole numbers are unsigned in the parsed document, negative ones signed.
    if (json.is_number_unsigned()) {
        const uint64_t value = json.get<uint64_t>();
        if (value > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
        return static_cast<T>(value);
    }
    if (json.is_number_integer()) {
        const int64_t value = json.get<int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            if (value < 0 || static_cast<uint64_t>(value) > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
                return std::nullopt;
            }
        } else if (value < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                   value > static_cast<int64_t>(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return static_cast<T>(value);
    }
    return std::nullopt;
}

}  // namespace corvaline::ax
