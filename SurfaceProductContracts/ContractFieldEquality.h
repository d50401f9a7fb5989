#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Platform/Core/SharedText.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline::contract_fields {

// Field-by-field equality for contract records: texts compare under canonical
// equivalence (what the apps expose is not normalized consistently), lists element
// by element in order, optionals by presence and value, everything else with its
// own equality. Declared first so that nested lists and optionals find each other.
inline bool equal(const std::string& a, const std::string& b);
inline bool equal(const SharedText& a, const SharedText& b);
template <class T> bool equal(const std::optional<T>& a, const std::optional<T>& b);
template <class T> bool equal(const std::vector<T>& a, const std::vector<T>& b);
template <class T> bool equal(const T& a, const T& b);

inline bool equal(const std::string& a, const std::string& b) { return text::canonicallyEquivalent(a, b); }
// Two holders of one shared draft are equal without reading it.
inline bool equal(const SharedText& a, const SharedText& b) {
    return a.sharesBufferWith(b) || text::canonicallyEquivalent(a, b);
}

template <class T> bool equal(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || contract_fields::equal(*a, *b);
}

template <class T> bool equal(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t index = 0; index < a.size(); ++index) {
        if (!contract_fields::equal(a[index], b[index])) return false;
    }
    return true;
}

template <class T> bool equal(const T& a, const T& b) { return a == b; }

// Compares two std::tie lists of the same fields, in order.
template <class... Fields>
bool allEqual(const std::tuple<const Fields&...>& a, const std::tuple<const Fields&...>& b) {
    return [&]<std::size_t... Index>(std::index_sequence<Index...>) {
        return (contract_fields::equal(std::get<Index>(a), std::get<Index>(b)) && ...);
    }
    (std::index_sequence_for<Fields...>{});
}

}  // namespace corvaline::contract_fields
