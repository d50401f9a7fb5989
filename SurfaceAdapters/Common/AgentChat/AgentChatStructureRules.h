#pragma once

// The structure rules the agent-chat finders and transcript readers share: DOM classes, web
// areas, the transcript's root and the ancestor walk, each read within `readTimeout`.

#include "Accessibility/AXReading.h"
#include "SurfaceAdapters/Common/Candidates/DOMClassText.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

class AgentChatStructureRules {
public:
    AgentChatStructureRules() = delete;

    static constexpr float readTimeout = 0.1f;

    // The list "AXDOMClassList" as it is; that attribute as one text split at white space; else none.
    template <class Element>
    static std::vector<std::string> domClasses(const Element& element, const AXReading<Element>& reader) {
        return DOMClassText::classList(element, reader, readTimeout, &DOMClassText::splitAtWhiteSpace);
    }

    static bool hasClass(const std::vector<std::string>& classes, std::string_view name) {
        return std::find(classes.begin(), classes.end(), name) != classes.end();
    }

    template <class Element>
    static bool isWebArea(const Element& element, const AXReading<Element>& reader) {
        return reader.stringAttribute("AXRole", element, readTimeout).value_or("") == "AXWebArea";
    }

    // The explicit root, else the element's window, else the element.
    template <class Element>
    static std::optional<Element> resolvedTranscriptRoot(const std::optional<Element>& explicitRoot,
                                                         const Element& element, const AXReading<Element>& reader) {
        if (explicitRoot) return explicitRoot;
        if (auto window = reader.elementAttribute("AXWindow", element, readTimeout)) return window;
        return element;
    }

    // Whether `ancestor` is `element` or one of its first ten ancestors.
    template <class Element>
    static bool isAncestor(const Element& ancestor, const Element& element, const AXReading<Element>& reader) {
        std::optional<Element> current = element;
        for (int step = 0; step <= 10 && current; ++step) {
            if (reader.elementsEqual(*current, ancestor)) return true;
            if (step == 10) break;
            current = reader.elementAttribute("AXParent", *current, readTimeout);
        }
        return false;
    }
};

}  // namespace corvaline
