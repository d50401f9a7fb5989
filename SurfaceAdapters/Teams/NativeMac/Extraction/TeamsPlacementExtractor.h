#pragma once

// Where ghost text goes in the Teams composer: the caret of the selected text-marker range (the
// composer is web text), accepted against the composer's frame, with the font of the character
// before the caret. Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Common/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsComposeDraftExtractor.h"
#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsFocusedEditableFinder.h"

#include <optional>

namespace corvaline {

class TeamsPlacementExtractor final {
public:
    TeamsPlacementExtractor() = delete;

    static constexpr float placementReadTimeout = 0.05f;

    // Only the length of the raw selection matters: the caret comes from the host's marker.
    template <class Element>
    static std::optional<SuggestionPlacement> extract(
        const TeamsFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const TeamsTextRange& selectedRange, const AXReading<Element>& reader) {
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
};

}  // namespace corvaline
