#pragma once

// Finds the Teams message composer that has keyboard focus, a Chromium text area: the root
// itself, the focus path below the application's focused element (where the composer's own
// focus flag is not needed), else a bounded walk of the tree. Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Candidates/BoundedFocusedCandidateSearch.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class TeamsFocusedEditableFinder final {
public:
    TeamsFocusedEditableFinder() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr std::string_view composeRole = "AXTextArea";

    template <class Element>
    struct FocusedEditableCandidate {
        Element element;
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

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> find(const std::optional<Element>& root,
                                                                 const AXReading<Element>& reader) {
        return BoundedFocusedCandidateSearch::findWith<FocusedEditableCandidate<Element>>(root, reader,
                                                                                         candidate<Element>);
    }

    // An enabled, editable text area with a usable frame. With `focusConfirmed` the caller has
    // established focus otherwise and the element's own focus flag is not read. Only an explicit
    // false of "AXEnabled" or "AXEditable" refuses: Chromium leaves them unreadable often.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> candidate(const Element& element,
                                                                      const AXReading<Element>& reader,
                                                                      bool focusConfirmed) {
        if (!BoundedFocusedCandidateSearch::passesComposerGate(element, reader, composeRole, focusConfirmed,
                                                               readTimeout)) {
            return std::nullopt;
        }
        if (reader.boolAttribute("AXEditable", element, readTimeout) == false) return std::nullopt;
        const auto frame = reader.frame(element, readTimeout);
        if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
        auto description = reader.stringAttribute("AXDescription", element, readTimeout).value_or("");
        auto title = reader.stringAttribute("AXTitle", element, readTimeout).value_or("");
        auto placeholder = reader.stringAttribute("AXPlaceholderValue", element, readTimeout).value_or("");
        auto domIdentifier = reader.stringAttribute("AXDOMIdentifier", element, readTimeout).value_or("");
        return FocusedEditableCandidate<Element>{
            .element = element,
            .role = std::string(composeRole),
            .description = std::move(description),
            .title = std::move(title),
            .placeholder = std::move(placeholder),
            .domIdentifier = std::move(domIdentifier),
            .chromeAXNodeID = reader.stringAttribute("ChromeAXNodeId", element, readTimeout),
            .frame = suggestionRect(*frame)};
    }

};

}  // namespace corvaline
