#pragma once

// The structure rules the agent-chat finders and transcript readers share: DOM classes, web
// areas, the transcript's root and the ancestor walk, each read within `readTimeout`.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "SurfaceAdapters/Candidates/DOMClassText.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

class AgentChatStructureRules {
public:
    AgentChatStructureRules() = delete;

    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.1f;

    // The list "AXDOMClassList" as it is; that attribute as one text split at white space; else none.
    static std::vector<std::string> domClasses(const AXUIElement& element, const Reader& reader);

    static bool hasClass(const std::vector<std::string>& classes, std::string_view name);

    static bool isWebArea(const AXUIElement& element, const Reader& reader);

    // The explicit root, else the element's window, else the element.
    static std::optional<AXUIElement> resolvedTranscriptRoot(const std::optional<AXUIElement>& explicitRoot,
                                                             const AXUIElement& element, const Reader& reader);

    // Whether `ancestor` is `element` or one of its first ten ancestors.
    static bool isAncestor(const AXUIElement& ancestor, const AXUIElement& element, const Reader& reader);
};

}  // namespace corvaline
