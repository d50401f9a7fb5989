#pragma once

// Where ghost text goes in the Teams composer: the caret of the selected text-marker range (the
// composer is web text), accepted against the composer's frame, with the font of the character
// before the caret. Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Teams/Extraction/TeamsComposeDraftExtractor.h"
#include "Apps/Teams/Extraction/TeamsFocusedEditableFinder.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>

namespace corvaline {

class TeamsPlacementExtractor final {
public:
    TeamsPlacementExtractor() = delete;

    static constexpr float placementReadTimeout = 0.05f;

    using Candidate = TeamsFocusedEditableFinder::FocusedEditableCandidate;
    using Reader = AXReading<AXUIElement>;

    // Only the length of the raw selection matters: the caret comes from the host's marker.
    static std::optional<SuggestionPlacement> extract(const Candidate& candidate, const TeamsTextRange& selectedRange,
                                                      const Reader& reader);
};

}  // namespace corvaline
