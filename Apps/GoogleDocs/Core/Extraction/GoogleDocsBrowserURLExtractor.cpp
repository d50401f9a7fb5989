#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsBrowserURLExtractor.h"

#include "Apps/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <string_view>

namespace corvaline {

namespace {

std::optional<std::string> normalized(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return GoogleDocsBrowserURLPolicy::normalizedURL(*text);
}

bool isAddressField(std::string_view identifier, std::string_view description) {
    if (identifier.find("ADDRESS_AND_SEARCH") != std::string_view::npos) return true;
    const auto lowered = text::lowercased(description);
    return lowered.find("address and search") != std::string::npos ||
           lowered.find("smart search") != std::string::npos;
}

}  // namespace

std::optional<std::string> GoogleDocsBrowserURLExtractor::extract(const std::optional<AXUIElement>& root,
                                                                  const AXReading<AXUIElement>& reader) {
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

std::optional<std::string> GoogleDocsBrowserURLExtractor::extractFromFocusedAncestry(
    const std::optional<AXUIElement>& root, const AXReading<AXUIElement>& reader) {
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

std::optional<std::string> GoogleDocsBrowserURLExtractor::findURL(const AXUIElement& element,
                                                                  const AXReading<AXUIElement>& reader, int depth,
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

}  // namespace corvaline
