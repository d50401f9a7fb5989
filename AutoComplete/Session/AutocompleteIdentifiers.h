#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/UnicodeText.h"

namespace corvaline::AutocompleteIdentifiers {

// Surface and context frame identifiers compare as ordinary strings (canonical equivalence); the
// user's text never goes through here.
inline bool same(std::string_view a, std::string_view b) {
    return text::canonicallyEquivalent(a, b);
}

// Both absent counts as equal; one absent does not.
inline bool sameOptional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a && b ? same(*a, *b) : a.has_value() == b.has_value();
}

}  // namespace corvaline::AutocompleteIdentifiers
