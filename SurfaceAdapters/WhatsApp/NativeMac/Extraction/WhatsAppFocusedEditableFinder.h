#pragma once

// Finds WhatsApp's focused message composer, the text area with the fixed identifier
// "ChatBar_ComposerTextView", by the bounded focus search the chat composers share. Main
// thread, stateless.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Common/Candidates/BoundedFocusedCandidateSearch.h"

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

    template <class Element>
    struct FocusedEditableCandidate {
        Element element;
        // Always "AXTextArea".
        std::string role;
        // Empty when unreadable.
        std::string description;
        // Always "ChatBar_ComposerTextView".
        std::string identifier;
        // Finite and non-empty, top-left origin.
        SuggestionRect frame;
    };

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> find(const std::optional<Element>& root,
                                                                 const AXReading<Element>& reader) {
        return BoundedFocusedCandidateSearch::findWith<FocusedEditableCandidate<Element>>(root, reader,
                                                                                         candidate<Element>);
    }

private:
    // The composer's role and identifier, not reported disabled, with a usable frame; focused
    // unless a focus report already confirmed it.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> candidate(const Element& element,
                                                                      const AXReading<Element>& reader,
                                                                      bool focusConfirmed) {
        if (!BoundedFocusedCandidateSearch::passesComposerGate(element, reader, composeRole, focusConfirmed,
                                                               readTimeout)) {
            return std::nullopt;
        }
        const auto frame = reader.frame(element, readTimeout);
        if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
        if (reader.stringAttribute("AXIdentifier", element, readTimeout).value_or("") != composeIdentifier) {
            return std::nullopt;
        }
        return FocusedEditableCandidate<Element>{
            .element = element,
            .role = std::string(composeRole),
            .description = reader.stringAttribute("AXDescription", element, readTimeout).value_or(""),
            .identifier = std::string(composeIdentifier),
            .frame = suggestionRect(*frame)};
    }
};

}  // namespace corvaline
