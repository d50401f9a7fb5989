#pragma once

// The collapsed caret of the Messages compose field as a placement for ghost text.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailPlacementExtractor.h"
#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesFocusedEditableFinder.h"
#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesTextRange.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace corvaline {

class MessagesPlacementExtractor final {
public:
    MessagesPlacementExtractor() = delete;

    static constexpr float placementReadTimeout = 0.05f;

    template <class Element>
    static std::optional<SuggestionPlacement> extract(
        const MessagesFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const MessagesTextRange& selectedRange, const AXReading<Element>& reader) {
        if (selectedRange.length != 0) return std::nullopt;
        const auto bounds =
            reader.boundsForTextRange(ax::Range{selectedRange.location, 0}, candidate.element, placementReadTimeout);
        if (!bounds) return std::nullopt;
        const auto caret = GmailPlacementExtractor::acceptedCaretRect(suggestionRect(*bounds), candidate.frame);
        if (!caret) return std::nullopt;
        const double frameRight = candidate.frame.x + candidate.frame.width;
        const double caretRight = caret->x + caret->width;
        if (!(frameRight > caretRight)) return std::nullopt;
        auto style = textStyleFromAttributedString(candidate.element, reader);
        if (!style) style = GmailPlacementExtractor::textStyleFromFontAttribute(candidate.element, reader);
        const auto resolved = resolvedTextStyle(style, caret->height);
        std::optional<double> lineHeight;
        if (std::isfinite(caret->height) && caret->height > 0) lineHeight = caret->height;
        return SuggestionPlacement{.composeFrame = candidate.frame,
                                   .caretRect = *caret,
                                   .remainingInlineWidth = std::max(0.0, frameRight - caretRight),
                                   .lineHeight = lineHeight,
                                   .fontName = resolved.fontName,
                                   .fontSize = resolved.fontSize};
    }

    // The style of the character before a collapsed caret (or at the selection's start), from the
    // first run that carries a font dictionary.
    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> textStyleFromAttributedString(const Element& element,
                                                                               const AXReading<Element>& reader) {
        return GmailPlacementExtractor::textStyleFromAttributedString(element, reader);
    }

    // A style settled against the line height the host shows: a missing size is the largest that
    // fits the line, a missing name the system font's.
    static SurfaceAdapterTextStyle resolvedTextStyle(const std::optional<SurfaceAdapterTextStyle>& style,
                                                     double observedLineHeight);
};

}  // namespace corvaline
