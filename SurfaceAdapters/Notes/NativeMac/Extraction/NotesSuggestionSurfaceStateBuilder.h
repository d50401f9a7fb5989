#pragma once

// One read of the Notes body and the surface state the engine is offered from it.

#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterPlacementMetrics.h"
#include "SurfaceAdapters/Notes/NativeMac/Extraction/NotesFocusedEditableFinder.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline {

struct NotesComposeFacts {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::string draft;  // the whole note text
    NotesTextRange selectedRange;
    std::optional<SuggestionPlacement> placement{};
    bool operator==(const NotesComposeFacts&) const = default;
};

class NotesSuggestionSurfaceStateBuilder final {
public:
    NotesSuggestionSurfaceStateBuilder() = delete;

    // The normalized identifier, when the caret is collapsed at the end of the note.
    static std::optional<std::string> offeredSurfaceID(const NotesComposeFacts& facts) {
        auto surfaceID = SurfaceAdapterSurfaceID::normalized(facts.surfaceID);
        if (!surfaceID) return std::nullopt;
        if (facts.selectedRange.length != 0 ||
            facts.selectedRange.location != static_cast<int64_t>(text::utf16Length(facts.draft))) {
            return std::nullopt;
        }
        return surfaceID;
    }

    static std::optional<SuggestionSurfaceState> build(const NotesComposeFacts& facts) {
        auto surfaceID = offeredSurfaceID(facts);
        if (!surfaceID) return std::nullopt;
        return SuggestionSurfaceState{.surfaceID = std::move(*surfaceID),
                                      .revisionId = facts.revisionId,
                                      .surroundingContextObservationRevision = std::nullopt,
                                      .draft = facts.draft,
                                      .placementReadiness = SuggestionPlacementReadiness::forPlacement(facts.placement),
                                      .canInject = true,
                                      .proofKind = SuggestionSurfaceProofKind::live,
                                      .projectionBaseDraft = std::nullopt};
    }
};

}  // namespace corvaline
