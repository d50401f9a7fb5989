#pragma once

// Recognises the Notes body: the "Note Body Text View" text area directly inside the
// "Note Body Scroll View" scroll area, editable and with a value that can be set.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/SurfaceTextRange.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// The selection as UTF-16 offsets into the note text; one record for the native text ranges.
using NotesTextRange = SurfaceTextRange;

class NotesFocusedEditableFinder final {
public:
    NotesFocusedEditableFinder() = delete;

    static constexpr float structureReadTimeout = 0.02f;
    static constexpr std::string_view bodyIdentifier = "Note Body Text View";
    static constexpr std::string_view bodyContainerIdentifier = "Note Body Scroll View";

    struct FocusedEditableCandidate {
        AXUIElement element;
        AXUIElement bodyContainer;
        std::string role;
        std::string subrole;  // empty when unreadable
        SuggestionRect frame;
        std::string elementIdentity;
        std::string containerIdentity;
    };

    using Reader = AXReading<AXUIElement>;

    // The root itself, else the root's focused element with focus taken as confirmed.
    static std::optional<FocusedEditableCandidate> find(const std::optional<AXUIElement>& root, const Reader& reader);

    static std::optional<FocusedEditableCandidate> candidate(const AXUIElement& element, const Reader& reader,
                                                             bool focusConfirmed);
};

}  // namespace corvaline
