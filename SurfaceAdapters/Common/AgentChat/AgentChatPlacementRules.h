#pragma once

// The placement rules of every agent-chat product: caret and line rectangles, text styles, the
// current line prefix and the font to measure with.

#include "Accessibility/AXReading.h"
#include "Platform/Accessibility/AXValue.h"
#include "Platform/Desktop/Font.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterTextStyle.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterVisualTextStyleResolver.h"
#include "SurfaceAdapters/Common/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class AgentChatPlacementRules {
public:
    AgentChatPlacementRules() = delete;

    static constexpr float readTimeout = 0.1f;
    static constexpr int64_t visualStyleMaxDepth = 3;
    static constexpr int64_t visualStyleChildrenLimit = 32;

    // The bounds of an empty range at `offset`, only when valid.
    template <class Element>
    static std::optional<SuggestionRect> selectedTextRangePlacementRect(const Element& element, int64_t offset,
                                                                        const AXReading<Element>& reader) {
        const auto bounds = reader.boundsForTextRange(ax::Range{offset, 0}, element, readTimeout);
        if (!bounds) return std::nullopt;
        const auto rect = suggestionRect(*bounds);
        if (!isValidRect(rect)) return std::nullopt;
        return rect;
    }

    // Not null or infinite, four finite components, width at least 0 and height above 0.
    static bool isValidRect(const SuggestionRect& rect);
    // Valid, and 0 wide or at most as wide as it is high.
    static bool selectedMarkerCarriesCaretGeometry(const SuggestionRect& marker);
    // Valid with positive width and height, touching the compose frame grown by its tolerance.
    static bool acceptedLineRect(const SuggestionRect& rect, const SuggestionRect& composeFrame);
    // Whether `rect` meets the compose frame grown on every side by the frame's tolerance for
    // `toleranceRect` (a line rect, or the caret itself).
    static bool meetsComposeFrame(const SuggestionRect& rect, const SuggestionRect& composeFrame,
                                  const SuggestionRect& toleranceRect);
    // Two zero-width carets at most 0.75 apart horizontally whose vertical centres lie within
    // half the smaller height (at least 1) of each other.
    static bool caretRectsProveSameBoundary(const SuggestionRect& first, const SuggestionRect& second);
    static SuggestionPlacement suggestionPlacement(const SuggestionRect& caret, const SurfaceAdapterTextStyle& style,
                                                   const SuggestionRect& composeFrame);

    // The text of the caret's line before `offset` (a UTF-16 offset, clamped to the draft). Empty
    // lines do not count, so a caret right after a line break uses the line before it.
    static std::string currentLinePrefix(std::string_view draft, int64_t offset);

    template <class Element>
    static SurfaceAdapterTextStyle visualTextStyle(const SurfaceAdapterTextStyle& base, const Element& element,
                                                   std::string_view draft, int64_t offset,
                                                   const SuggestionRect& lineRect, const AXReading<Element>& reader) {
        return SurfaceAdapterVisualTextStyleResolver::visualTextStyle(
            base, currentLinePrefix(draft, offset), element,
            ax::Rect{{lineRect.x, lineRect.y}, {lineRect.width, lineRect.height}}, reader, readTimeout,
            visualStyleMaxDepth, visualStyleChildrenLimit);
    }

    // The style of the character at the caret, else the element's font dictionary.
    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> textStyle(const Element& element, const AXReading<Element>& reader) {
        if (auto style = textStyleFromAttributedString(element, reader)) return style;
        return textStyleFromFontAttribute(element, reader);
    }

    // The character at a selection's start, or the one before a collapsed caret; the last "AXFont"
    // dictionary over its runs decides.
    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> textStyleFromAttributedString(const Element& element,
                                                                               const AXReading<Element>& reader) {
        const auto range = reader.textRangeAttribute("AXSelectedTextRange", element, readTimeout);
        if (!range) return std::nullopt;
        const int64_t index = std::max<int64_t>(range->length > 0 ? range->location : range->location - 1, 0);
        const auto text = reader.attributedString(ax::Range{index, 1}, element, readTimeout);
        if (!text || text->string().empty()) return std::nullopt;
        const ax::Dictionary* font = nullptr;
        for (const auto& run : text->runs) {
            const auto entry = run.attributes.find("AXFont");
            if (entry == run.attributes.end()) continue;
            if (const auto* dictionary = entry->second.asDictionary()) font = dictionary;
        }
        if (!font) return std::nullopt;
        return SurfacePlacementRules::textStyle(*font);
    }

    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> textStyleFromFontAttribute(const Element& element,
                                                                            const AXReading<Element>& reader) {
        const auto dictionary = reader.fontDictionary(element, readTimeout);
        if (!dictionary) return std::nullopt;
        return SurfacePlacementRules::textStyle(*dictionary);
    }

    // No style: neither name nor size; a bare size gets the system font's name.
    static SurfaceAdapterTextStyle resolvedTextStyle(const std::optional<SurfaceAdapterTextStyle>& style);

    // The font to measure the line with: the style's size, else the size whose default line
    // height fits the line, else the system size; the named font when it exists, else the system's.
    static std::optional<desktop::Font> resolvedFont(const SurfaceAdapterTextStyle& style, double lineHeight);

protected:
    static bool intersects(const SuggestionRect& first, const SuggestionRect& second);
    static SuggestionRect grown(const SuggestionRect& rect, double by);
};

}  // namespace corvaline
