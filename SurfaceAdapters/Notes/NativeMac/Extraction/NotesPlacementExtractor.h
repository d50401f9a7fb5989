#pragma once

// Where ghost text goes in the Notes body: the collapsed caret's rectangle, accepted against the
// body's frame and drawn with the top and height of the caret's line when the body reports them.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Common/Placement/SurfacePlacementRules.h"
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
        auto caret = SurfacePlacementRules::acceptedCaretRect(suggestionRect(*bounds), candidate.frame);
        if (!caret) return std::nullopt;
        if (auto anchored = lineAnchoredCaretRect(*caret, selectedRange.location, candidate, reader)) caret = anchored;
        return SurfacePlacementRules::placement(*caret, candidate.frame, candidate.element,
                                                ax::Range{selectedRange.location, selectedRange.length}, reader,
                                                placementReadTimeout);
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
        if (SurfacePlacementRules::caretRectRejectionReason(anchored, candidate.frame)) return std::nullopt;
        return anchored;
    }
};

}  // namespace corvaline
