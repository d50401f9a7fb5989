#include "SurfaceAdapters/Browser/BrowserHostURLExtractor.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/Network/URLComponents.h"
#include "SurfaceAdapters/Browser/ChatGPTBrowserURLExtractor.h"

#include <utility>

namespace corvaline {

std::optional<std::string> BrowserHostURLExtractor::normalizedURLString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return normalizedURLString(std::string_view(*text));
}

std::optional<std::string> BrowserHostURLExtractor::normalizedURLString(std::string_view text) {
    const auto trimmed = text::trimmingWhiteSpaceAndNewlines(text);
    if (!ChatGPTBrowserURLExtractor::looksLikeURL(trimmed)) return std::nullopt;
    if (trimmed.starts_with("http://") || trimmed.starts_with("https://")) return std::string(trimmed);
    return "https://" + std::string(trimmed);
}

std::optional<std::string> BrowserHostURLExtractor::normalizedHost(std::string_view text) {
    const auto normalized = normalizedURLString(text);
    if (!normalized) return std::nullopt;
    const auto url = URLComponents::parse(*normalized);
    if (!url || !url->host()) return std::nullopt;
    return text::lowercased(*url->host());
}

bool BrowserHostURLExtractor::isAddressFieldDescription(std::string_view identifier, std::string_view description) {
    if (identifier.find("ADDRESS_AND_SEARCH") != std::string_view::npos) return true;
    const auto lowered = text::lowercased(description);
    return lowered.find("address and search") != std::string::npos || lowered.find("smart search") != std::string::npos;
}

bool BrowserHostURLExtractor::isActiveTabIdentifier(std::string_view identifier) {
    return identifier.find("isActive=true") != std::string_view::npos;
}

struct BrowserHostURLExtractor::Scan {
    std::optional<std::pair<AXUIElement, std::optional<std::string>>> route{};
    std::optional<AXUIElement> tab{};
    int visited = 0;
    bool done() const { return route && tab; }
};

std::optional<AXUIElement> BrowserHostURLExtractor::focusedWebArea(const AXUIElement& from, const Reader& reader,
                                                                   float timeout) {
    std::optional<AXUIElement> current = from;
    for (int examined = 0; examined < 25 && current; ++examined) {
        if (reader.stringAttribute("AXRole", *current, timeout) == std::optional<std::string>("AXWebArea")) {
            return current;
        }
        current = reader.elementAttribute("AXParent", *current, timeout);
    }
    return std::nullopt;
}

std::optional<BrowserHostSelectedRoute> BrowserHostURLExtractor::findSelectedTabAddressRoute(const AXUIElement& window,
                                                                                             const Reader& reader,
                                                                                             float timeout) {
    Scan scan;
    visit(window, 0, scan, reader, timeout);
    if (!scan.route) return std::nullopt;
    return BrowserHostSelectedRoute{.element = scan.route->first, .url = scan.route->second, .selectedTab = scan.tab};
}

void BrowserHostURLExtractor::visit(const AXUIElement& node, int depth, Scan& scan, const Reader& reader,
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

}  // namespace corvaline
