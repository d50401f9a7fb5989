#pragma once

// Where the thread of a Codex task composer lies: the composer sits in one of the two children of
// the thread's scroll container, and the other child holds the thread. Found by walking up from
// the composer, never past the Codex boundary the router proved and never more than 40 parents.
// Pure reads; the calling task's cancellation is polled at every step.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/Concurrency/Task.h"
#include "SurfaceAdapters/Candidates/DOMClassText.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline {

struct CodexTranscriptScope {
    AXUIElement threadContainer;  // carries the class "thread-scroll-container"
    AXUIElement transcriptRoot;   // the container's child that is not the composer's branch
    AXUIElement composerBranch;   // the container's child that holds the composer
};

class CodexTranscriptScopeResolver final {
public:
    using Reader = AXReading<AXUIElement>;

    CodexTranscriptScopeResolver() = delete;

    static constexpr float readTimeout = 0.1f;
    static constexpr int maxParents = 40;
    static constexpr std::string_view threadContainerClass = "thread-scroll-container";

    // "AXDOMClassList" as a list, each entry split at white space; else the attribute as one text,
    // split the same way; absent when neither reads. Classes keep their case.
    static std::optional<std::vector<std::string>> readDOMClasses(const AXUIElement& element, const Reader& reader);

    // The same rule, empty when unreadable.
    static std::vector<std::string> domClasses(const AXUIElement& element, const Reader& reader);

    static std::optional<CodexTranscriptScope> resolve(const AXUIElement& composer, const AXUIElement& boundary,
                                                       const Reader& reader);

    static std::optional<CodexTranscriptScope> scope(const AXUIElement& threadContainer,
                                                     const AXUIElement& composerBranch, const Reader& reader);

private:
    static void appendSplit(std::string_view text, std::vector<std::string>& into);
};

}  // namespace corvaline
