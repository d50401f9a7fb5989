#pragma once

// Where ghost text goes in the Notes body: the collapsed caret's rectangle, accepted against the
// body's frame and drawn with the top and height of the caret's line when the body reports them.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Notes/Extraction/NotesFocusedEditableFinder.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cstdint>
#include <optional>

namespace corvaline {

class NotesPlacementExtractor final {
public:
    NotesPlacementExtractor() = delete;

    static constexpr float placementReadTimeout = 0.05f;

    using Candidate = NotesFocusedEditableFinder::FocusedEditableCandidate;
    using Reader = AXReading<AXUIElement>;

    static std::optional<SuggestionPlacement> extract(const Candidate& candidate, const NotesTextRange& selectedRange,
                                                      const Reader& reader);

    // The caret's x and width with the top and height of the line it is on; absent when the line
    // cannot be read, does not hold the caret, or gives a rectangle the caret check refuses.
    static std::optional<SuggestionRect> lineAnchoredCaretRect(const SuggestionRect& caretRect, int64_t caretOffset,
                                                               const Candidate& candidate, const Reader& reader);
};

}  // namespace corvaline
