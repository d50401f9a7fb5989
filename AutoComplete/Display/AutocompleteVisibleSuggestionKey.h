#pragma once

#include <string>
#include <vector>

namespace corvaline {

// What is visible of a suggestion, compared byte for byte: the text and its units in order. The
// session keeps a display's identifier while this key stays the same.
struct AutocompleteVisibleSuggestionKey {
    std::string text{};
    std::vector<std::string> acceptanceUnits{};

    bool operator==(const AutocompleteVisibleSuggestionKey&) const = default;
};

}  // namespace corvaline
