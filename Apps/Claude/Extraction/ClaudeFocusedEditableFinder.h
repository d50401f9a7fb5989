#pragma once

// Finds the prompt composer of the Claude desktop app: an "AXTextArea" described "Write your
// prompt to Claude" with the classes "ProseMirror" and "tiptap". The app's focus is followed
// first, then the focused window and the whole app are searched within fixed bounds. Looks only;
// keeps nothing between calls.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/AgentChat/AgentChatStructureRules.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

class ClaudeFocusedEditableFinder final {
public:
    ClaudeFocusedEditableFinder() = delete;

    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.1f;
    static constexpr std::string_view composerDescription = "Write your prompt to Claude";

    // Texts that do not read are empty.
    struct FocusedEditableCandidate {
        AXUIElement element;
        std::optional<AXUIElement> transcriptRoot{};
        std::string role{};
        std::string subrole{};
        std::string description{};
        std::string title{};
        std::string placeholder{};  // "AXPlaceholderValue", else "AXPlaceholder"
        std::string identifier{};
        std::string help{};
        std::vector<std::string> domClasses{};
        SuggestionRect frame{};
    };

    static std::optional<FocusedEditableCandidate> find(const std::optional<AXUIElement>& root, const Reader& reader);

    static std::optional<FocusedEditableCandidate> candidate(const AXUIElement& element, const Reader& reader,
                                                             bool focusConfirmed,
                                                             const std::optional<AXUIElement>& transcriptRoot);

private:
    struct SearchLimits {
        int maxDepth;
        size_t childrenLimit;
        int nodeBudget;
        bool searchChildrenFromEnd;
    };

    static std::optional<FocusedEditableCandidate> findViaFocusPath(const AXUIElement& element, const Reader& reader,
                                                                    int depth, bool focusConfirmed,
                                                                    const std::optional<AXUIElement>& transcriptRoot);

    static std::optional<FocusedEditableCandidate> findByBoundedFallback(
        const AXUIElement& element, const Reader& reader, int depth, int& visitedNodeCount, bool focusConfirmed,
        const std::optional<AXUIElement>& transcriptRoot, const SearchLimits& limits);
};

}  // namespace corvaline
