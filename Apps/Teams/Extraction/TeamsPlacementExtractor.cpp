#include "Apps/Teams/Extraction/TeamsPlacementExtractor.h"

#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

namespace corvaline {

std::optional<SuggestionPlacement> TeamsPlacementExtractor::extract(const Candidate& candidate,
                                                                    const TeamsTextRange& selectedRange,
                                                                    const Reader& reader) {
    if (selectedRange.length != 0) return std::nullopt;
    const auto bounds = reader.selectedTextMarkerRangeBounds(candidate.element, placementReadTimeout);
    if (!bounds) return std::nullopt;
    const auto caret = SurfacePlacementRules::acceptedCaretRect(suggestionRect(*bounds), candidate.frame);
    if (!caret) return std::nullopt;
    // The native readers' one rule from here on: room to the right, the style before the caret
    // or the field's font, completed against the caret height.
    return SurfacePlacementRules::placement(*caret, candidate.frame, candidate.element,
                                            ax::Range{selectedRange.location, selectedRange.length}, reader,
                                            placementReadTimeout);
}

}  // namespace corvaline
