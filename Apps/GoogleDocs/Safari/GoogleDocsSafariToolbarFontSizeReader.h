#pragma once

// The font size the Docs toolbar shows in Safari, found by a bounded depth-first search under the
// font-size control: its value, title or description, or a descendant's.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvaline {

class GoogleDocsSafariToolbarFontSizeReader final {
public:
    GoogleDocsSafariToolbarFontSizeReader() = delete;

    static constexpr float readTimeout = 0.025f;
    static constexpr int deepestDepth = 10;
    static constexpr std::size_t childLimit = 120;

    // Callers start at depth 0.
    static std::optional<double> fontSize(const AXUIElement& element, const AXReading<AXUIElement>& reader, int depth);

    // A bare number, or the first number of a text that says "font size" (in any letter case).
    static std::optional<double> parseFontSize(std::string_view text);
    // A text of only numeric characters and ".", read whole as a decimal above 0.
    static std::optional<double> positiveFontSize(std::string_view text);
};

}  // namespace corvaline
