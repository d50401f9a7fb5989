#pragma once

#include <optional>
#include <string>

#include "Platform/Core/SharedText.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline::product_contract_text {

// Product writing contracts compare their texts as strings, under canonical
// equivalence; the prompts made from them are what compares byte for byte.
inline bool equal(const std::string& a, const std::string& b) { return text::canonicallyEquivalent(a, b); }

// Two holders of one shared draft are equal without reading it.
inline bool equal(const SharedText& a, const SharedText& b) {
    return a.sharesBufferWith(b) || text::canonicallyEquivalent(a, b);
}

inline bool equal(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || text::canonicallyEquivalent(*a, *b);
}

}  // namespace corvaline::product_contract_text
