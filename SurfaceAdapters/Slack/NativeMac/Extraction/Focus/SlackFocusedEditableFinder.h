#pragma once

// Finds Slack's focused message composer, a Chromium text area: the root itself, the focus path
// from the root, else a bounded walk of the tree. Every walk is bounded in depth, nodes and
// children per node. Main thread.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Common/Reading/AXTreeWalkBounds.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace corvaline {

class SlackFocusedEditableFinder final {
public:
    SlackFocusedEditableFinder() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr std::string_view composeRole = "AXTextArea";
    // Depths 0 to 47 along the focus path. The focus path examines every child: it enters only
    // focused ones, and the read's deadline bounds its time.
    static constexpr AXTreeWalkBounds focusPathWalk{.depthLimit = 47};
    // Nodes below the depth limit are tested but not expanded; the cap is on the children the
    // fallback expands per node.
    static constexpr AXTreeWalkBounds fallbackWalk{.depthLimit = 63, .nodeBudget = 3000, .childCap = 512};

    template <class Element>
    struct FocusedEditableCandidate {
        Element element;
        // Always "AXTextArea".
        std::string role;
        // Empty when the read failed.
        std::string description;
        // Never null, never empty.
        SuggestionRect frame;
        // Chromium's node identifier, untrimmed; absent when the read failed.
        std::optional<std::string> chromeAXNodeID{};
    };

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> find(const std::optional<Element>& root,
                                                                 const AXReading<Element>& reader) {
        if (!root) return std::nullopt;
        if (auto hit = candidate(*root, reader)) return hit;
        if (auto hit = findViaFocusPath(*root, reader, 0)) return hit;
        int visitedNodeCount = 0;
        return findByBoundedFallback(*root, reader, 0, visitedNodeCount);
    }

    // A focused text area with a non-empty frame, as it reads now.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> candidate(const Element& element,
                                                                      const AXReading<Element>& reader) {
        if (reader.stringAttribute("AXRole", element, readTimeout) != std::optional<std::string>(composeRole)) {
            return std::nullopt;
        }
        if (reader.boolAttribute("AXFocused", element, readTimeout) != true) return std::nullopt;
        const auto frame = reader.frame(element, readTimeout);
        if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
        return FocusedEditableCandidate<Element>{
            .element = element,
            .role = std::string(composeRole),
            .description = reader.stringAttribute("AXDescription", element, readTimeout).value_or(""),
            .frame = suggestionRect(*frame),
            .chromeAXNodeID = reader.stringAttribute("ChromeAXNodeId", element, readTimeout)};
    }

private:
    // Only focused branches: the node's focused element, then its children that read focused.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> findViaFocusPath(const Element& element,
                                                                             const AXReading<Element>& reader,
                                                                             int depth) {
        if (focusPathWalk.tooDeep(depth)) return std::nullopt;
        if (auto hit = candidate(element, reader)) return hit;
        if (const auto focused = reader.elementAttribute("AXFocusedUIElement", element, readTimeout)) {
            if (auto hit = findViaFocusPath(*focused, reader, depth + 1)) return hit;
        }
        const auto children = reader.children(element, readTimeout);
        if (!children) return std::nullopt;
        for (const auto& child : *children) {
            if (reader.boolAttribute("AXFocused", child, readTimeout) != true) continue;
            if (auto hit = findViaFocusPath(child, reader, depth + 1)) return hit;
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> findByBoundedFallback(const Element& element,
                                                                                  const AXReading<Element>& reader,
                                                                                  int depth, int& visitedNodeCount) {
        if (fallbackWalk.spent(visitedNodeCount)) return std::nullopt;
        ++visitedNodeCount;
        if (auto hit = candidate(element, reader)) return hit;
        if (fallbackWalk.tooDeep(depth)) return std::nullopt;
        const auto children = reader.children(element, readTimeout);
        if (!children) return std::nullopt;
        const size_t count = fallbackWalk.taken(children->size());
        for (size_t position = 0; position < count; ++position) {
            if (auto hit = findByBoundedFallback((*children)[position], reader, depth + 1, visitedNodeCount)) {
                return hit;
            }
        }
        return std::nullopt;
    }
};

}  // namespace corvaline
