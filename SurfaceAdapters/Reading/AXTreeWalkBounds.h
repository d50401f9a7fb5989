#pragma once

// How far one walk of an accessibility subtree may reach: the deepest level it enters (where it
// starts is level 0), how many nodes it visits, and how many children of one node it takes. What
// a walk does at a bound (fail, stop and keep what it has, skip the rest of a wide node) is the
// walk's own; a bound a walk does not name is unlimited.

#include <algorithm>
#include <cstddef>
#include <limits>

namespace corvaline {

struct AXTreeWalkBounds {
    int depthLimit = std::numeric_limits<int>::max();
    int nodeBudget = std::numeric_limits<int>::max();
    size_t childCap = std::numeric_limits<size_t>::max();

    constexpr bool tooDeep(int depth) const { return depth > depthLimit; }
    constexpr bool spent(int visitedNodeCount) const { return visitedNodeCount >= nodeBudget; }
    // Either of the two above: the walk may not visit a node at this depth.
    constexpr bool exhausted(int depth, int visitedNodeCount) const {
        return tooDeep(depth) || spent(visitedNodeCount);
    }
    constexpr bool tooWide(size_t childCount) const { return childCount > childCap; }
    // The children a walk that reads only a node's first ones takes.
    constexpr size_t taken(size_t childCount) const { return std::min(childCount, childCap); }

    bool operator==(const AXTreeWalkBounds&) const = default;
};

}  // namespace corvaline
