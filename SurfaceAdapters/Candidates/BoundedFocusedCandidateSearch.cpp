#include "SurfaceAdapters/Candidates/BoundedFocusedCandidateSearch.h"

#include <algorithm>

namespace corvaline {

namespace {

using Search = BoundedFocusedCandidateSearch;

// Only focused branches: the node's focused element, then its children that read focused.
bool focusPath(const AXUIElement& element, const Search::Reader& reader, const Search::Test& accepts, int depth,
               bool focusConfirmed) {
    if (Search::focusPathWalk.tooDeep(depth)) return false;
    if (accepts(element, focusConfirmed)) return true;
    if (const auto focused = reader.elementAttribute("AXFocusedUIElement", element, Search::readTimeout)) {
        if (focusPath(*focused, reader, accepts, depth + 1, true)) return true;
    }
    const auto children = reader.children(element, Search::readTimeout);
    if (!children) return false;
    const size_t count = Search::focusPathWalk.taken(children->size());
    for (size_t position = 0; position < count; ++position) {
        const auto& child = (*children)[position];
        if (reader.boolAttribute("AXFocused", child, Search::readTimeout) != true) continue;
        if (focusPath(child, reader, accepts, depth + 1, true)) return true;
    }
    return false;
}

bool fallback(const AXUIElement& element, const Search::Reader& reader, const Search::Test& accepts, int depth,
              int& visitedNodeCount) {
    if (Search::fallbackWalk.spent(visitedNodeCount)) return false;
    ++visitedNodeCount;
    if (accepts(element, false)) return true;
    if (Search::fallbackWalk.tooDeep(depth)) return false;
    const auto children = reader.children(element, Search::readTimeout);
    if (!children) return false;
    const size_t count = Search::fallbackWalk.taken(children->size());
    for (size_t position = 0; position < count; ++position) {
        if (fallback((*children)[position], reader, accepts, depth + 1, visitedNodeCount)) return true;
    }
    return false;
}

}  // namespace

bool BoundedFocusedCandidateSearch::passesComposerGate(const AXUIElement& element, const Reader& reader,
                                                       std::string_view role, bool focusConfirmed, float timeout) {
    if (reader.stringAttribute("AXRole", element, timeout) != std::optional<std::string>(role)) return false;
    if (!focusConfirmed && reader.boolAttribute("AXFocused", element, timeout) != true) return false;
    return reader.boolAttribute("AXEnabled", element, timeout) != false;
}

bool BoundedFocusedCandidateSearch::search(const std::optional<AXUIElement>& root, const Reader& reader,
                                           const Test& accepts) {
    if (!root) return false;
    if (accepts(*root, false)) return true;
    if (const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, readTimeout)) {
        if (focusPath(*focused, reader, accepts, 0, true)) return true;
    }
    int visitedNodeCount = 0;
    return fallback(*root, reader, accepts, 0, visitedNodeCount);
}

}  // namespace corvaline
