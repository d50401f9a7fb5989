#pragma once

// Finds Slack's focused message composer, a Chromium text area: the root itself, the focus path
// from the root, else a bounded walk of the tree. Every walk is bounded in depth, nodes and
// children per node. Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Reading/AXTreeWalkBounds.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class SlackFocusedEditableFinder final {
public:
    SlackFocusedEditableFinder() = delete;

    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.02f;
    static constexpr std::string_view composeRole = "AXTextArea";
    // Depths 0 to 47 along the focus path. The focus path examines every child: it enters only
    // focused ones, and the read's deadline bounds its time.
    static constexpr AXTreeWalkBounds focusPathWalk{.depthLimit = 47};
    // Nodes below the depth limit are tested but not expanded; the cap is on the children the
    // fallback expands per node.
    static constexpr AXTreeWalkBounds fallbackWalk{.depthLimit = 63, .nodeBudget = 3000, .childCap = 512};

    struct FocusedEditableCandidate {
        AXUIElement element;
        // Always "AXTextArea".
        std::string role;
        // Empty when the read failed.
        std::string description;
        // Never null, never empty.
        SuggestionRect frame;
        // Chromium's node identifier, untrimmed; absent when the read failed.
        std::optional<std::string> chromeAXNodeID{};
    };

    static std::optional<FocusedEditableCandidate> find(const std::optional<AXUIElement>& root, const Reader& reader);

    // A focused text area with a non-empty frame, as it reads now.
    static std::optional<FocusedEditableCandidate> candidate(const AXUIElement& element, const Reader& reader);
};

}  // namespace corvaline
