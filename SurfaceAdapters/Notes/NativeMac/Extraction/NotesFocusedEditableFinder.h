#pragma once

// Recognises the Notes body: the "Note Body Text View" text area directly inside the
// "Note Body Scroll View" scroll area, editable and with a value that can be set.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceTextRange.h"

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

    template <class Element>
    struct FocusedEditableCandidate {
        Element element;
        Element bodyContainer;
        std::string role;
        std::string subrole;  // empty when unreadable
        SuggestionRect frame;
        std::string elementIdentity;
        std::string containerIdentity;
    };

    // The root itself, else the root's focused element with focus taken as confirmed.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> find(const std::optional<Element>& root,
                                                                 const AXReading<Element>& reader) {
        if (!root) return std::nullopt;
        if (auto hit = candidate(*root, reader, false)) return hit;
        const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, structureReadTimeout);
        if (!focused) return std::nullopt;
        return candidate(*focused, reader, true);
    }

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> candidate(const Element& element,
                                                                      const AXReading<Element>& reader,
                                                                      bool focusConfirmed) {
        constexpr float timeout = structureReadTimeout;
        const std::string role = reader.stringAttribute("AXRole", element, timeout).value_or("");
        if (role != "AXTextArea") return std::nullopt;
        if (reader.stringAttribute("AXIdentifier", element, timeout) != std::optional<std::string>(bodyIdentifier)) {
            return std::nullopt;
        }
        if (!focusConfirmed && reader.boolAttribute("AXFocused", element, timeout) != true) return std::nullopt;
        if (reader.boolAttribute("AXEnabled", element, timeout) == false) return std::nullopt;
        if (reader.boolAttribute("AXEditable", element, timeout) == false) return std::nullopt;
        if (reader.isAttributeSettable("AXValue", element, timeout) != true) return std::nullopt;
        const auto container = reader.elementAttribute("AXParent", element, timeout);
        if (!container) return std::nullopt;
        if (reader.stringAttribute("AXRole", *container, timeout) != std::optional<std::string>("AXScrollArea")) {
            return std::nullopt;
        }
        if (reader.stringAttribute("AXIdentifier", *container, timeout) !=
            std::optional<std::string>(bodyContainerIdentifier)) {
            return std::nullopt;
        }
        const auto frame = reader.frame(element, timeout);
        if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
        auto elementIdentity = reader.stableIdentity(element);
        auto containerIdentity = reader.stableIdentity(*container);
        if (!elementIdentity || !containerIdentity) return std::nullopt;
        return FocusedEditableCandidate<Element>{
            .element = element,
            .bodyContainer = *container,
            .role = role,
            .subrole = reader.stringAttribute("AXSubrole", element, timeout).value_or(""),
            .frame = suggestionRect(*frame),
            .elementIdentity = std::move(*elementIdentity),
            .containerIdentity = std::move(*containerIdentity)};
    }
};

}  // namespace corvaline
