#pragma once

// The focused Codex writing field of the OpenAI desktop app: the task composer or a comment
// editor on a passage of a reply. The OpenAI desktop surface router names the focused editable
// and proves the route; this finder only checks and describes that one element and, for the task
// composer when asked, locates the thread that belongs to it. Pure reads; the calling task's
// cancellation is polled before and after the router's resolution, at the start of the candidate
// test and at every step of the scope search.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/Concurrency/Task.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptScopeResolver.h"
#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopSurfaceRouter.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline {

class CodexFocusedEditableFinder final {
public:
    using Reader = AXReading<AXUIElement>;

    CodexFocusedEditableFinder() = delete;

    static constexpr float readTimeout = 0.1f;

    // Texts that do not read are empty.
    struct FocusedEditableCandidate {
        AXUIElement element;
        std::optional<CodexTranscriptScope> transcriptScope{};  // task composer, when asked for
        std::string role{};                                     // always "AXTextArea"
        std::string subrole{};
        std::string description{};
        std::string title{};
        std::string placeholder{};  // "AXPlaceholderValue", else "AXPlaceholder"
        std::string identifier{};
        std::string help{};
        std::string domIdentifier{};
        std::vector<std::string> domClasses{};
        SuggestionRect frame{};  // finite and non-empty
        OpenAIDesktopWritingTarget writingTarget = OpenAIDesktopWritingTarget::taskComposer;
        std::optional<std::string> responseAnnotationIdentity{};  // a comment editor's, from the router
        bool taskTranscriptIsProvenEmpty = false;                 // the composer of the new-task page

        std::optional<AXUIElement> transcriptRoot() const {
            if (!transcriptScope) return std::nullopt;
            return transcriptScope->transcriptRoot;
        }
    };

    static std::optional<FocusedEditableCandidate> find(const std::optional<AXUIElement>& root, const Reader& reader,
                                                        bool includeTaskTranscriptScope);

    // The tests and reads for one element.
    static std::optional<FocusedEditableCandidate> candidate(
        const AXUIElement& element, const Reader& reader, bool focusConfirmed,
        const std::optional<AXUIElement>& codexMain, OpenAIDesktopWritingTarget writingTarget,
        const std::optional<std::string>& responseAnnotationIdentity, bool includeTaskTranscriptScope,
        bool taskTranscriptIsProvenEmpty);

    static std::vector<std::string> domClasses(const AXUIElement& element, const Reader& reader);

    static bool hasClass(const std::vector<std::string>& classes, std::string_view name);
};

}  // namespace corvaline
