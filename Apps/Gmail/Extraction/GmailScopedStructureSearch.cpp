#include "Apps/Gmail/Extraction/GmailScopedStructureSearch.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace corvaline {

using Search = GmailScopedStructureSearch;

std::vector<std::string> Search::splitClassPieces(std::string_view entry) {
    static constexpr std::string_view trimmed = " []\n\t";
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= entry.size()) {
        const size_t comma = std::min(entry.find(',', start), entry.size());
        auto piece = entry.substr(start, comma - start);
        const auto first = piece.find_first_not_of(trimmed);
        if (first != std::string_view::npos) {
            piece = piece.substr(first, piece.find_last_not_of(trimmed) - first + 1);
            pieces.emplace_back(piece);
        }
        start = comma + 1;
    }
    return pieces;
}

std::set<std::string> Search::domClasses(const AXUIElement& element, const Reader& reader) {
    std::vector<std::string> entries;
    if (auto list = reader.stringListAttribute("AXDOMClassList", element, readTimeout)) {
        entries = std::move(*list);
    } else if (auto single = reader.stringAttribute("AXDOMClassList", element, readTimeout)) {
        entries.push_back(std::move(*single));
    }
    std::set<std::string> classes;
    for (const auto& entry : entries) {
        for (auto& piece : splitClassPieces(entry)) classes.insert(std::move(piece));
    }
    return classes;
}

bool Search::hasClass(std::string_view domClass, const AXUIElement& element, const Reader& reader) {
    return domClasses(element, reader).count(std::string(domClass)) != 0;
}

bool Search::hasClasses(const std::set<std::string>& required, const AXUIElement& element, const Reader& reader) {
    const auto classes = domClasses(element, reader);
    for (const auto& domClass : required) {
        if (classes.count(domClass) == 0) return false;
    }
    return true;
}

Search::TraversalCompletion Search::traverseSubtree(const AXUIElement& element, const Reader& reader, int depth,
                                                    int maximumDepth, int64_t nodeBudget, int64_t& visitedNodeCount,
                                                    const std::function<TraversalDirective(const AXUIElement&)>& visit) {
    if (depth > maximumDepth || visitedNodeCount >= nodeBudget) return TraversalCompletion::truncated;
    ++visitedNodeCount;
    if (visit(element) == TraversalDirective::skipChildren) return TraversalCompletion::complete;
    const auto children = reader.childrenResult(element, readTimeout);
    using Children = AXChildrenReadResult<AXUIElement>;
    if (children.is<Children::NoValue>()) return TraversalCompletion::complete;
    const auto* available = children.as<Children::Available>();
    if (!available) return TraversalCompletion::readFailed;
    const auto& items = available->value;
    bool truncated = items.size() > childrenPerNode;
    const size_t count = std::min(items.size(), childrenPerNode);
    for (size_t position = 0; position < count; ++position) {
        const auto outcome =
            traverseSubtree(items[position], reader, depth + 1, maximumDepth, nodeBudget, visitedNodeCount, visit);
        if (outcome == TraversalCompletion::readFailed) return outcome;
        if (outcome == TraversalCompletion::truncated) truncated = true;
    }
    return truncated ? TraversalCompletion::truncated : TraversalCompletion::complete;
}

Search::Result Search::nearestUniqueSiblingDescendant(const AXUIElement& start, const Reader& reader,
                                                      const std::function<bool(const AXUIElement&)>& matches) {
    AXUIElement current = start;
    for (int level = 0; level < siblingLevels; ++level) {
        const auto parent = reader.elementAttribute("AXParent", current, readTimeout);
        if (!parent) return {Result::NotFound{}};
        const auto children = reader.childrenResult(*parent, readTimeout);
        const auto* available = children.as<AXChildrenReadResult<AXUIElement>::Available>();
        if (!available) return {Result::ReadFailed{}};
        const auto& items = available->value;
        if (items.size() > childrenPerNode) return {Result::Truncated{}};
        bool containsCurrent = false;
        for (const auto& child : items) containsCurrent = containsCurrent || reader.elementsEqual(child, current);
        if (!containsCurrent) return {Result::ReadFailed{}};

        std::vector<AXUIElement> found;
        int64_t visited = 0;
        bool truncated = false;
        const std::function<TraversalDirective(const AXUIElement&)> visit = [&](const AXUIElement& element) {
            if (!matches(element)) return TraversalDirective::descend;
            found.push_back(element);
            return TraversalDirective::skipChildren;
        };
        for (const auto& child : items) {
            if (reader.elementsEqual(child, current)) continue;
            const auto outcome =
                traverseSubtree(child, reader, 0, siblingSubtreeDepth, siblingLevelNodeBudget, visited, visit);
            if (found.size() > 1) return {Result::Ambiguous{}};
            if (outcome == TraversalCompletion::readFailed) return {Result::ReadFailed{}};
            if (outcome == TraversalCompletion::truncated) truncated = true;
        }
        if (truncated) return {Result::Truncated{}};
        if (found.size() == 1) return {Result::Found{found.front()}};
        const auto role = reader.stringAttribute("AXRole", *parent, readTimeout);
        if (role == std::optional<std::string>("AXWebArea") || role == std::optional<std::string>("AXWindow")) {
            return {Result::NotFound{}};
        }
        current = *parent;
    }
    return {Result::Truncated{}};
}

template class CaseVariant<
    GmailScopedStructureSearch::Result::Found, GmailScopedStructureSearch::Result::NotFound,
    GmailScopedStructureSearch::Result::Ambiguous, GmailScopedStructureSearch::Result::Truncated,
    GmailScopedStructureSearch::Result::ReadFailed>;

}  // namespace corvaline
