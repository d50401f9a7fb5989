#pragma once

// Finds the Teams message composer that has keyboard focus, a Chromium text area: the root
// itself, the focus path below the application's focused element (where the composer's own
// focus flag is not needed), else a bounded walk of the tree. Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class TeamsFocusedEditableFinder final {
public:
    TeamsFocusedEditableFinder() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr std::string_view composeRole = "AXTextArea";

    struct FocusedEditableCandidate {
        AXUIElement element;
        // Always "AXTextArea".
        std::string role;
        // The four texts are empty when their reads failed.
        std::string description;
        std::string title;
        std::string placeholder;
        std::string domIdentifier;
        // Chromium's node identifier, untrimmed; absent when the read failed.
        std::optional<std::string> chromeAXNodeID;
        // Finite and non-empty, top-left origin.
        SuggestionRect frame;
    };

    using Reader = AXReading<AXUIElement>;

    static std::optional<FocusedEditableCandidate> find(const std::optional<AXUIElement>& root, const Reader& reader);

    // An enabled, editable text area with a usable frame. With `focusConfirmed` the caller has
    // established focus otherwise and the element's own focus flag is not read. Only an explicit
    // false of "AXEnabled" or "AXEditable" refuses: Chromium leaves them unreadable often.
    static std::optional<FocusedEditableCandidate> candidate(const AXUIElement& element, const Reader& reader,
                                                             bool focusConfirmed);
};

}  // namespace corvaline
