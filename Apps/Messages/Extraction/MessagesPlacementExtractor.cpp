#include "Apps/Messages/Extraction/MessagesPlacementExtractor.h"

#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

namespace corvaline {

std::optional<SuggestionPlacement> MessagesPlacementExtractor::extract(
    const MessagesFocusedEditableFinder::FocusedEditableCandidate& candidate, const MessagesTextRange& selectedRange,
    const AXReading<AXUIElement>& reader) {
    if (selectedRange.length != 0) return std::nullopt;
    const auto bounds =
        reader.boundsForTextRange(ax::Range{selectedRange.location, 0}, candidate.element, placementReadTimeout);
    if (!bounds) return std::nullopt;
    const auto caret = SurfacePlacementRules::acceptedCaretRect(suggestionRect(*bounds), candidate.frame);
    if (!caret) return std::nullopt;
    return SurfacePlacementRules::placement(*caret, candidate.frame, candidate.element,
                                            ax::Range{selectedRange.location, selectedRange.length}, reader,
                                            placementReadTimeout);
}

}  // namespace corvaline
