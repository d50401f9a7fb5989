#pragma once

// The search the Chromium and native chat composers share: the root itself, then the focus path
// below the application's focused element (where focus counts as confirmed), then a bounded
// pre-order walk of the tree in which an element must report focus itself. Every walk is bounded
// in depth, nodes and children per node. The product supplies the single-element test. Main
// thread, stateless.

#include "Accessibility/AXReading.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>

namespace corvaline {

struct BoundedFocusedCandidateSearch {
    BoundedFocusedCandidateSearch() = delete;

    static constexpr float readTimeout = 0.02f;
    // Depths 0 to 9 along the focus path.
    static constexpr int focusPathDepthLimit = 9;
    static constexpr size_t focusPathChildCap = 48;
    static constexpr int fallbackNodeBudget = 700;
    // Nodes deeper than this are tested but not expanded.
    static constexpr int fallbackExpansionDepthLimit = 13;
    static constexpr size_t fallbackChildCap = 64;

    // `test(element, focusConfirmed)`: the product's candidate, or absent.
    template <class Candidate, class Element>
    using Test = std::function<std::optional<Candidate>(const Element&, bool focusConfirmed)>;

    template <class Candidate, class Element>
    static std::optional<Candidate> find(const std::optional<Element>& root, const AXReading<Element>& reader,
                                         const Test<Candidate, Element>& test) {
        if (!root) return std::nullopt;
        if (auto hit = test(*root, false)) return hit;
        if (const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, readTimeout)) {
            if (auto hit = focusPath(*focused, reader, test, 0, true)) return hit;
        }
        int visitedNodeCount = 0;
        return fallback(*root, reader, test, 0, visitedNodeCount);
    }

private:
    // Only focused branches: the node's focused element, then its children that read focused.
    template <class Candidate, class Element>
    static std::optional<Candidate> focusPath(const Element& element, const AXReading<Element>& reader,
                                              const Test<Candidate, Element>& test, int depth, bool focusConfirmed) {
        if (depth > focusPathDepthLimit) return std::nullopt;
        if (auto hit = test(element, focusConfirmed)) return hit;
        if (const auto focused = reader.elementAttribute("AXFocusedUIElement", element, readTimeout)) {
            if (auto hit = focusPath(*focused, reader, test, depth + 1, true)) return hit;
        }
        const auto children = reader.children(element, readTimeout);
        if (!children) return std::nullopt;
        const size_t count = std::min(children->size(), focusPathChildCap);
        for (size_t position = 0; position < count; ++position) {
            const auto& child = (*children)[position];
            if (reader.boolAttribute("AXFocused", child, readTimeout) != true) continue;
            if (auto hit = focusPath(child, reader, test, depth + 1, true)) return hit;
        }
        return std::nullopt;
    }

    template <class Candidate, class Element>
    static std::optional<Candidate> fallback(const Element& element, const AXReading<Element>& reader,
                                             const Test<Candidate, Element>& test, int depth, int& visitedNodeCount) {
        if (visitedNodeCount >= fallbackNodeBudget) return std::nullopt;
        ++visitedNodeCount;
        if (auto hit = test(element, false)) return hit;
        if (depth > fallbackExpansionDepthLimit) return std::nullopt;
        const auto children = reader.children(element, readTimeout);
        if (!children) return std::nullopt;
        const size_t count = std::min(children->size(), fallbackChildCap);
        for (size_t position = 0; position < count; ++position) {
            if (auto hit = fallback((*children)[position], reader, test, depth + 1, visitedNodeCount)) return hit;
        }
        return std::nullopt;
    }
};

}  // namespace corvaline
