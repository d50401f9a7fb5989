#pragma once

// The page URL of a Docs tab, read from the browser's tree when the browser observation gave
// none: Safari's address field in the focused window, or Chrome's web area above the focused
// element.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"

#include <optional>
#include <string>

namespace corvaline {

class GoogleDocsBrowserURLExtractor final {
public:
    GoogleDocsBrowserURLExtractor() = delete;

    static constexpr float elementReadTimeout = 0.025f;
    static constexpr float windowReadTimeout = 0.05f;

    // Searches the focused window, else the focused element's window, else the focused element.
    static std::optional<std::string> extract(const std::optional<AXUIElement>& root,
                                              const AXReading<AXUIElement>& reader);

    // The "AXURL" of the first web area among the focused element and 17 of its ancestors.
    static std::optional<std::string> extractFromFocusedAncestry(const std::optional<AXUIElement>& root,
                                                                 const AXReading<AXUIElement>& reader);

    // Depth first to depth 14, 900 nodes and the first 120 children of a node: a web area's URL
    // or an address field's value, whichever comes first.
    static std::optional<std::string> findURL(const AXUIElement& element, const AXReading<AXUIElement>& reader,
                                              int depth, int& visitedNodeCount);
};

}  // namespace corvaline
