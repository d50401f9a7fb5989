#include "Apps/Slack/Extraction/Focus/SlackFocusedEditableFinder.h"

#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <cstddef>

namespace corvaline {

namespace {

using Finder = SlackFocusedEditableFinder;
using Candidate = Finder::FocusedEditableCandidate;

// Only focused branches: the node's focused element, then its children that read focused.
std::optional<Candidate> findViaFocusPath(const AXUIElement& element, const Finder::Reader& reader, int depth) {
    if (Finder::focusPathWalk.tooDeep(depth)) return std::nullopt;
    if (auto hit = Finder::candidate(element, reader)) return hit;
    if (const auto focused = reader.elementAttribute("AXFocusedUIElement", element, Finder::readTimeout)) {
        if (auto hit = findViaFocusPath(*focused, reader, depth + 1)) return hit;
    }
    const auto children = reader.children(element, Finder::readTimeout);
    if (!children) return std::nullopt;
    for (const auto& child : *children) {
        if (reader.boolAttribute("AXFocused", child, Finder::readTimeout) != true) continue;
        if (auto hit = findViaFocusPath(child, reader, depth + 1)) return hit;
    }
    return std::nullopt;
}

std::optional<Candidate> findByBoundedFallback(const AXUIElement& element, const Finder::Reader& reader, int depth,
                                               int& visitedNodeCount) {
    constexpr auto walk = Finder::fallbackWalk;
    if (walk.spent(visitedNodeCount)) return std::nullopt;
    ++visitedNodeCount;
    if (auto hit = Finder::candidate(element, reader)) return hit;
    if (walk.tooDeep(depth)) return std::nullopt;
    const auto children = reader.children(element, Finder::readTimeout);
    if (!children) return std::nullopt;
    const size_t count = walk.taken(children->size());
    for (size_t position = 0; position < count; ++position) {
        if (auto hit = findByBoundedFallback((*children)[position], reader, depth + 1, visitedNodeCount)) {
            return hit;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Candidate> SlackFocusedEditableFinder::find(const std::optional<AXUIElement>& root,
                                                          const Reader& reader) {
    if (!root) return std::nullopt;
    if (auto hit = candidate(*root, reader)) return hit;
    if (auto hit = findViaFocusPath(*root, reader, 0)) return hit;
    int visitedNodeCount = 0;
    return findByBoundedFallback(*root, reader, 0, visitedNodeCount);
}

std::optional<Candidate> SlackFocusedEditableFinder::candidate(const AXUIElement& element, const Reader& reader) {
    if (reader.stringAttribute("AXRole", element, readTimeout) != std::optional<std::string>(composeRole)) {
        return std::nullopt;
    }
    if (reader.boolAttribute("AXFocused", element, readTimeout) != true) return std::nullopt;
    const auto frame = reader.frame(element, readTimeout);
    if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
    return FocusedEditableCandidate{
        .element = element,
        .role = std::string(composeRole),
        .description = reader.stringAttribute("AXDescription", element, readTimeout).value_or(""),
        .frame = suggestionRect(*frame),
        .chromeAXNodeID = reader.stringAttribute("ChromeAXNodeId", element, readTimeout)};
}

}  // namespace corvaline
