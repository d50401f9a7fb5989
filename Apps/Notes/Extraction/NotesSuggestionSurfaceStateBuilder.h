#pragma once

// One read of the Notes body and the surface state the engine is offered from it.

#include "Apps/Notes/Extraction/NotesFocusedEditableFinder.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/LiveSurfaceOffer.h"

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
        return LiveSurfaceOffer::surfaceID(facts.surfaceID, facts.selectedRange, facts.draft);
    }

    static std::optional<SuggestionSurfaceState> build(const NotesComposeFacts& facts) {
        return LiveSurfaceOffer::offered(facts.surfaceID, facts.selectedRange, facts.revisionId, facts.draft,
                                         facts.placement);
    }
};

}  // namespace corvaline
