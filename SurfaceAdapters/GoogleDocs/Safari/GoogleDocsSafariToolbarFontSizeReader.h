#pragma once

// The font size the Docs toolbar shows in Safari, found by a bounded depth-first search under the
// font-size control: its value, title or description, or a descendant's.

#include "Accessibility/AXReading.h"

#include <algorithm>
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
    template <class Element>
    static std::optional<double> fontSize(const Element& element, const AXReading<Element>& reader, int depth) {
        if (depth > deepestDepth) return std::nullopt;
        for (const std::string_view attribute : {"AXValue", "AXTitle", "AXDescription"}) {
            const auto text = reader.stringAttribute(attribute, element, readTimeout);
            if (!text) continue;
            if (const auto size = parseFontSize(*text)) return size;
        }
        const auto children = reader.children(element, readTimeout);
        if (!children) return std::nullopt;
        const std::size_t count = std::min(children->size(), childLimit);
        for (std::size_t index = 0; index < count; ++index) {
            if (const auto size = fontSize((*children)[index], reader, depth + 1)) return size;
        }
        return std::nullopt;
    }

    // A bare number, or the first number of a text that says "font size" (in any letter case).
    static std::optional<double> parseFontSize(std::string_view text);
    // A text of only numeric characters and ".", read whole as a decimal above 0.
    static std::optional<double> positiveFontSize(std::string_view text);
};

}  // namespace corvaline
