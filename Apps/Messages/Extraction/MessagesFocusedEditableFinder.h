#pragma once

// Finds the focused Messages compose field by the bounded focused search the chat composers
// share: the root itself, the focus path from the root's focused element, else a bounded walk of
// the tree.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class MessagesFocusedEditableFinder final {
public:
    MessagesFocusedEditableFinder() = delete;

    using Reader = AXReading<AXUIElement>;

    static constexpr float structureReadTimeout = 0.02f;
    static constexpr std::string_view composeIdentifier = "messageBodyField";

    // String attributes that are missing or whose read failed are empty.
    struct FocusedEditableCandidate {
        AXUIElement element;
        std::string role;
        std::string description;
        std::string placeholder;
        std::string identifier;
        std::string help;
        SuggestionRect frame;
    };

    static std::optional<FocusedEditableCandidate> find(const std::optional<AXUIElement>& root, const Reader& reader);

    // An enabled text field with the compose identifier and a usable frame; with `focusConfirmed`
    // its own focus flag is not read.
    static std::optional<FocusedEditableCandidate> candidate(const AXUIElement& element, const Reader& reader,
                                                             bool focusConfirmed);
};

}  // namespace corvaline
