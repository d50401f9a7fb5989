#pragma once

// Finds WhatsApp's focused message composer, the text area with the fixed identifier
// "ChatBar_ComposerTextView", by the bounded focus search the chat composers share. Main
// thread, stateless.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class WhatsAppFocusedEditableFinder final {
public:
    WhatsAppFocusedEditableFinder() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr std::string_view composeRole = "AXTextArea";
    static constexpr std::string_view composeIdentifier = "ChatBar_ComposerTextView";

    struct FocusedEditableCandidate {
        AXUIElement element;
        // Always "AXTextArea".
        std::string role;
        // Empty when unreadable.
        std::string description;
        // Always "ChatBar_ComposerTextView".
        std::string identifier;
        // Finite and non-empty, top-left origin.
        SuggestionRect frame;
    };

    using Reader = AXReading<AXUIElement>;

    static std::optional<FocusedEditableCandidate> find(const std::optional<AXUIElement>& root, const Reader& reader);
};

}  // namespace corvaline
