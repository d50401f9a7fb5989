#include "Apps/Notes/Extraction/NotesPlacementExtractor.h"

#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

namespace corvaline {

std::optional<SuggestionPlacement> NotesPlacementExtractor::extract(const Candidate& candidate,
                                                                    const NotesTextRange& selectedRange,
                                                                    const Reader& reader) {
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

std::optional<SuggestionRect> NotesPlacementExtractor::lineAnchoredCaretRect(const SuggestionRect& caretRect,
                                                                             int64_t caretOffset,
                                                                             const Candidate& candidate,
                                                                             const Reader& reader) {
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

}  // namespace corvaline
