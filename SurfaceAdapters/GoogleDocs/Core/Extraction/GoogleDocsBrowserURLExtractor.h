#pragma once

// The page URL of a Docs tab, read from the browser's tree when the browser observation gave
// none: Safari's address field in the focused window, or Chrome's web area above the focused
// element. Generic over the reader's element type.

#include "Accessibility/AXReading.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsBrowserURLExtractor final {
public:
    GoogleDocsBrowserURLExtractor() = delete;

    static constexpr float elementReadTimeout = 0.025f;
    static constexpr float windowReadTimeout = 0.05f;

    // Searches the focused window, else the focused element's window, else the focused element.
    template <class Element>
    static std::optional<std::string> extract(const std::optional<Element>& root, const AXReading<Element>& reader) {
        if (!root) return std::nullopt;
        int visited = 0;
        if (const auto window = reader.elementAttribute("AXFocusedWindow", *root, elementReadTimeout)) {
            return findURL(*window, reader, 0, visited);
        }
        const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, elementReadTimeout);
        if (!focused) return std::nullopt;
        if (const auto window = reader.elementAttribute("AXWindow", *focused, windowReadTimeout)) {
            return findURL(*window, reader, 0, visited);
        }
        return findURL(*focused, reader, 0, visited);
    }

    // The "AXURL" of the first web area among the focused element and 17 of its ancestors.
    template <class Element>
    static std::optional<std::string> extractFromFocusedAncestry(const std::optional<Element>& root,
                                                                 const AXReading<Element>& reader) {
        if (!root) return std::nullopt;
        auto current = reader.elementAttribute("AXFocusedUIElement", *root, elementReadTimeout);
        for (int examined = 0; current && examined < 18; ++examined) {
            if (reader.stringAttribute("AXRole", *current, elementReadTimeout) == std::optional<std::string>("AXWebArea")) {
                if (auto url = normalized(reader.stringAttribute("AXURL", *current, elementReadTimeout))) return url;
            }
            current = reader.elementAttribute("AXParent", *current, elementReadTimeout);
        }
        return std::nullopt;
    }

    // Depth first to depth 14, 900 nodes and the first 120 children of a node: a web area's URL
    // or an address field's value, whichever comes first.
    template <class Element>
    static std::optional<std::string> findURL(const Element& element, const AXReading<Element>& reader, int depth,
                                              int& visitedNodeCount) {
        if (depth > 14 || visitedNodeCount >= 900) return std::nullopt;
        ++visitedNodeCount;
        const auto role = reader.stringAttribute("AXRole", element, elementReadTimeout);
        if (role == std::optional<std::string>("AXWebArea")) {
            if (auto url = normalized(reader.stringAttribute("AXURL", element, elementReadTimeout))) return url;
        } else if (role == std::optional<std::string>("AXTextField")) {
            const auto identifier = reader.stringAttribute("AXIdentifier", element, elementReadTimeout).value_or("");
            const auto description = reader.stringAttribute("AXDescription", element, elementReadTimeout).value_or("");
            if (isAddressField(identifier, description)) {
                if (auto url = normalized(reader.stringAttribute("AXValue", element, elementReadTimeout))) return url;
            }
        }
        const auto children = reader.children(element, elementReadTimeout);
        if (!children) return std::nullopt;
        const std::size_t count = std::min<std::size_t>(children->size(), 120);
        for (std::size_t index = 0; index < count; ++index) {
            if (auto url = findURL((*children)[index], reader, depth + 1, visitedNodeCount)) return url;
        }
        return std::nullopt;
    }

private:
    static std::optional<std::string> normalized(const std::optional<std::string>& text) {
        if (!text) return std::nullopt;
        return GoogleDocsBrowserURLPolicy::normalizedURL(*text);
    }

    static bool isAddressField(std::string_view identifier, std::string_view description) {
        if (identifier.find("ADDRESS_AND_SEARCH") != std::string_view::npos) return true;
        const auto lowered = text::lowercased(description);
        return lowered.find("address and search") != std::string::npos ||
               lowered.find("smart search") != std::string::npos;
    }
};

}  // namespace corvaline
