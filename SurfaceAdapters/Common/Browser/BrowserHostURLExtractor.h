#pragma once

// The page URL of a browser: from the focused web area, or from the selected tab's address
// field. Generic over the reader's element type; every read uses the caller's timeout.

#include "Accessibility/AXReading.h"
#include "Platform/Core/UnicodeText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

template <class Element>
struct BrowserHostSelectedRoute {
    Element element;  // the address field
    std::optional<std::string> url{};
    std::optional<Element> selectedTab{};
};

class BrowserHostURLExtractor final {
public:
    BrowserHostURLExtractor() = delete;

    static constexpr float readTimeout = 0.025f;

    // Trimmed; absent when not URL-like; "https://" added unless an http(s) scheme is written.
    static std::optional<std::string> normalizedURLString(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedURLString(std::string_view text);

    // The host of a page URL, lower-cased: the text normalized as above and parsed as URL
    // components. Absent when either fails or the URL names no host. Every page check that
    // compares hosts reads them here.
    static std::optional<std::string> normalizedHost(std::string_view text);

    // The element itself or its nearest ancestor with the web-area role, among at most 25.
    template <class Element>
    static std::optional<Element> focusedWebArea(const Element& from, const AXReading<Element>& reader,
                                                 float timeout = readTimeout) {
        std::optional<Element> current = from;
        for (int examined = 0; examined < 25 && current; ++examined) {
            if (reader.stringAttribute("AXRole", *current, timeout) == std::optional<std::string>("AXWebArea")) {
                return current;
            }
            current = reader.elementAttribute("AXParent", *current, timeout);
        }
        return std::nullopt;
    }

    // The address field and the selected tab of a window, in one bounded depth-first scan.
    template <class Element>
    static std::optional<BrowserHostSelectedRoute<Element>> findSelectedTabAddressRoute(
        const Element& window, const AXReading<Element>& reader, float timeout = readTimeout) {
        Scan<Element> scan;
        visit(window, 0, scan, reader, timeout);
        if (!scan.route) return std::nullopt;
        return BrowserHostSelectedRoute<Element>{
            .element = scan.route->first, .url = scan.route->second, .selectedTab = scan.tab};
    }

private:
    static constexpr int maxDepth = 10;
    static constexpr int maxVisited = 600;
    static constexpr size_t maxChildren = 80;

    template <class Element>
    struct Scan {
        std::optional<std::pair<Element, std::optional<std::string>>> route{};
        std::optional<Element> tab{};
        int visited = 0;
        bool done() const { return route && tab; }
    };

    static bool isAddressFieldDescription(std::string_view identifier, std::string_view description);
    static bool isActiveTabIdentifier(std::string_view identifier);

    template <class Element>
    static void visit(const Element& node, int depth, Scan<Element>& scan, const AXReading<Element>& reader,
                      float timeout) {
        if (depth > maxDepth || scan.visited >= maxVisited || scan.done()) return;
        ++scan.visited;
        const auto role = reader.stringAttribute("AXRole", node, timeout).value_or("");
        if (!scan.route && role == "AXTextField") {
            const auto identifier = reader.stringAttribute("AXIdentifier", node, timeout).value_or("");
            const auto description = reader.stringAttribute("AXDescription", node, timeout).value_or("");
            if (isAddressFieldDescription(identifier, description)) {
                scan.route.emplace(node, normalizedURLString(reader.stringAttribute("AXValue", node, timeout)));
            }
        }
        if (!scan.tab && role == "AXRadioButton" &&
            reader.stringAttribute("AXSubrole", node, timeout) == std::optional<std::string>("AXTabButton")) {
            bool selected = false;
            if (const auto value = reader.boolAttribute("AXValue", node, timeout)) {
                selected = *value;
            } else if (const auto identifier = reader.stringAttribute("AXIdentifier", node, timeout)) {
                selected = isActiveTabIdentifier(*identifier);
            }
            if (selected) scan.tab = node;
        }
        if (scan.done()) return;
        const auto children = reader.children(node, timeout);
        if (!children) return;
        size_t index = 0;
        for (const auto& child : *children) {
            if (index++ >= maxChildren || scan.done()) break;
            visit(child, depth + 1, scan, reader, timeout);
        }
    }
};

}  // namespace corvaline
