#pragma once

#include <optional>
#include <string>

namespace corvaline {

// How the placement chose the ghost text's font: where the style was read and where each of
// its two values came from. For diagnostics only.
struct SlackTextStyleResolutionReport {
    // "attributedString.font", "attributedString.AXFont", "element.AXFont" or "fallback.systemFont".
    std::string extractionSource;
    std::optional<std::string> rawFontName{};
    std::optional<double> rawFontSize{};
    std::optional<std::string> resolvedFontName{};
    std::optional<double> resolvedFontSize{};
    std::string fontNameSource;
    std::string fontSizeSource;
    bool operator==(const SlackTextStyleResolutionReport&) const = default;
};

}  // namespace corvaline
