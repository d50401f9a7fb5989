#pragma once

#include <optional>
#include <string_view>

namespace corvaline {

// Enumerations that the surface adapters store as strings: the raw value of a case
// is its name. Each such enumeration specializes RawValueCases with the list of its
// cases, next to its `name` function.
template <class E> struct RawValueCases;

template <class E> std::string_view rawValue(E value) { return name(value); }

// The case whose raw value is exactly `raw`; absent for any other spelling.
template <class E> std::optional<E> fromRawValue(std::string_view raw) {
    for (E candidate : RawValueCases<E>::all) {
        if (name(candidate) == raw) return candidate;
    }
    return std::nullopt;
}

}  // namespace corvaline
