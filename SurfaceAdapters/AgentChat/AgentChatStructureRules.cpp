#include "SurfaceAdapters/AgentChat/AgentChatStructureRules.h"

#include <algorithm>

namespace corvaline {

std::vector<std::string> AgentChatStructureRules::domClasses(const AXUIElement& element, const Reader& reader) {
    return DOMClassText::classList(element, reader, readTimeout, &DOMClassText::splitAtWhiteSpace);
}

bool AgentChatStructureRules::hasClass(const std::vector<std::string>& classes, std::string_view name) {
    return std::find(classes.begin(), classes.end(), name) != classes.end();
}

bool AgentChatStructureRules::isWebArea(const AXUIElement& element, const Reader& reader) {
    return reader.stringAttribute("AXRole", element, readTimeout).value_or("") == "AXWebArea";
}

std::optional<AXUIElement> AgentChatStructureRules::resolvedTranscriptRoot(
    const std::optional<AXUIElement>& explicitRoot, const AXUIElement& element, const Reader& reader) {
    if (explicitRoot) return explicitRoot;
    if (auto window = reader.elementAttribute("AXWindow", element, readTimeout)) return window;
    return element;
}

bool AgentChatStructureRules::isAncestor(const AXUIElement& ancestor, const AXUIElement& element,
                                         const Reader& reader) {
    std::optional<AXUIElement> current = element;
    for (int step = 0; step <= 10 && current; ++step) {
        if (reader.elementsEqual(*current, ancestor)) return true;
        if (step == 10) break;
        current = reader.elementAttribute("AXParent", *current, readTimeout);
    }
    return false;
}

}  // namespace corvaline
