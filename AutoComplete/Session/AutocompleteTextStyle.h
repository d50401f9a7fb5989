#pragma once

#include <optional>
#include <string>

namespace corvaline {

// The text style of the caret line, for width measurement.
struct AutocompleteTextStyle {
    std::optional<std::string> fontName{};
    std::optional<double> fontSize{};
    std::optional<double> lineHeight{};

    bool operator==(const AutocompleteTextStyle&) const = default;
};

}  // namespace corvaline
