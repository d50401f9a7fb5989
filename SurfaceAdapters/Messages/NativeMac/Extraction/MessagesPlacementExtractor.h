#pragma once

// The collapsed caret of the Messages compose field as a placement for ghost text.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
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
        const auto caret = SurfacePlacementRules::acceptedCaretRect(suggestionRect(*bounds), candidate.frame);
        if (!caret) return std::nullopt;
        return SurfacePlacementRules::placement(*caret, candidate.frame, candidate.element, reader, placementReadTimeout);
    }
};

}  // namespace corvaline
