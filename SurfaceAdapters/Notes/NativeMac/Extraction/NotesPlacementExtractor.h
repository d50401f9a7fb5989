#pragma once

// Where ghost text goes in the Notes body: the collapsed caret's rectangle, accepted against the
// body's frame and drawn with the top and height of the caret's line when the body reports them.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/SurfaceRectRules.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailPlacementExtractor.h"
#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesPlacementExtractor.h"
#include "SurfaceAdapters/Notes/NativeMac/Extraction/NotesFocusedEditableFinder.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace corvaline {

class NotesPlacementExtractor final {
public:
    NotesPlacementExtractor() = delete;

    static constexpr float placementReadTimeout = 0.05f;

    template <class Element>
    static std::optional<SuggestionPlacement> extract(
        const NotesFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const NotesTextRange& selectedRange, const AXReading<Element>& reader) {
        if (selectedRange.length != 0) return std::nullopt;
        const auto bounds =
            reader.boundsForTextRange(ax::Range{selectedRange.location, 0}, candidate.element, placementReadTimeout);
        if (!bounds) return std::nullopt;
        auto caret = GmailPlacementExtractor::acceptedCaretRect(suggestionRect(*bounds), candidate.frame);
        if (!caret) return std::nullopt;
        if (auto anchored = lineAnchoredCaretRect(*caret, selectedRange.location, candidate, reader)) caret = anchored;
        return buildPlacement(*caret, candidate.frame, candidate.element, reader);
    }

    // The caret's x and width with the top and height of the line it is on; absent when the line
    // cannot be read, does not hold the caret, or gives a rectangle the caret check refuses.
    template <class Element>
    static std::optional<SuggestionRect> lineAnchoredCaretRect(
        const SuggestionRect& caretRect, int64_t caretOffset,
        const NotesFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const AXReading<Element>& reader) {
        const auto line = reader.intAttribute("AXInsertionPointLineNumber", candidate.element, placementReadTimeout);
        if (!line) return std::nullopt;
        const auto range = reader.rangeForLine(*line, candidate.element, placementReadTimeout);
        if (!range || caretOffset < range->location || caretOffset > range->location + range->length) {
            return std::nullopt;
        }
        const auto lineBounds = reader.boundsForTextRange(*range, candidate.element, placementReadTimeout);
        if (!lineBounds || !isFiniteNonEmpty(*lineBounds)) return std::nullopt;
        const SuggestionRect anchored{caretRect.x, lineBounds->origin.y, caretRect.width, lineBounds->size.height};
        if (GmailPlacementExtractor::caretRectRejectionReason(anchored, candidate.frame)) return std::nullopt;
        return anchored;
    }

    // Only with room to the right of the caret inside the body.
    template <class Element>
    static std::optional<SuggestionPlacement> buildPlacement(const SuggestionRect& caretRect,
                                                             const SuggestionRect& composeFrame, const Element& element,
                                                             const AXReading<Element>& reader) {
        const double frameRight = composeFrame.x + composeFrame.width;
        const double caretRight = caretRect.x + caretRect.width;
        if (!(frameRight > caretRight)) return std::nullopt;
        const auto style = MessagesPlacementExtractor::resolvedTextStyle(textStyle(element, reader), caretRect.height);
        std::optional<double> lineHeight;
        if (std::isfinite(caretRect.height) && caretRect.height > 0) lineHeight = caretRect.height;
        return SuggestionPlacement{.composeFrame = composeFrame,
                                   .caretRect = caretRect,
                                   .remainingInlineWidth = frameRight - caretRight,
                                   .lineHeight = lineHeight,
                                   .fontName = style.fontName,
                                   .fontSize = style.fontSize};
    }

    // The style of the character before the caret, else the body's own font.
    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> textStyle(const Element& element, const AXReading<Element>& reader) {
        if (auto style = textStyleFromAttributedString(element, reader)) return style;
        return GmailPlacementExtractor::textStyleFromFontAttribute(element, reader);
    }

    // Attributed text here carries its font as a font dictionary only, which the native
    // extractors read alike.
    template <class Element>
    static std::optional<SurfaceAdapterTextStyle> textStyleFromAttributedString(const Element& element,
                                                                               const AXReading<Element>& reader) {
        return MessagesPlacementExtractor::textStyleFromAttributedString(element, reader);
    }
};

}  // namespace corvaline
