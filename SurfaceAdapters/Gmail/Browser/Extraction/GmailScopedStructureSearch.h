#pragma once

// Bounded walks of Gmail's page structure, shared by the body, composer and prior-message
// readers, and the exact, case-sensitive DOM class reads they match on.

#include "Accessibility/AXReading.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvaline {

class GmailScopedStructureSearch final {
public:
    GmailScopedStructureSearch() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr size_t childrenPerNode = 220;
    static constexpr int siblingLevels = 28;
    static constexpr int siblingSubtreeDepth = 34;
    static constexpr int64_t siblingLevelNodeBudget = 1600;

    enum class TraversalCompletion { complete, truncated, readFailed };
    enum class TraversalDirective { descend, skipChildren };

    template <class Element>
    struct Result {
        struct Found {
            Element element;
        };
        struct NotFound {};
        struct Ambiguous {};
        struct Truncated {};
        struct ReadFailed {};
        std::variant<Found, NotFound, Ambiguous, Truncated, ReadFailed> value;

        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        const Element* found() const {
            const auto* hit = std::get_if<Found>(&value);
            return hit ? &hit->element : nullptr;
        }
    };

    // The pieces of every class entry split at "," and trimmed of " []\n\t"; "AXDOMClassList"
    // read as a list, else as one string.
    template <class Element>
    static std::set<std::string> domClasses(const Element& element, const AXReading<Element>& reader) {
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

    template <class Element>
    static bool hasClass(std::string_view domClass, const Element& element, const AXReading<Element>& reader) {
        return domClasses(element, reader).count(std::string(domClass)) != 0;
    }

    template <class Element>
    static bool hasClasses(const std::set<std::string>& required, const Element& element,
                           const AXReading<Element>& reader) {
        const auto classes = domClasses(element, reader);
        for (const auto& domClass : required) {
            if (classes.count(domClass) == 0) return false;
        }
        return true;
    }

    // Depth-first, the first 220 children of each node in order; `visitedNodeCount` may be shared
    // across calls.
    template <class Element>
    static TraversalCompletion traverseSubtree(const Element& element, const AXReading<Element>& reader, int depth,
                                               int maximumDepth, int64_t nodeBudget, int64_t& visitedNodeCount,
                                               const std::function<TraversalDirective(const Element&)>& visit) {
        if (depth > maximumDepth || visitedNodeCount >= nodeBudget) return TraversalCompletion::truncated;
        ++visitedNodeCount;
        if (visit(element) == TraversalDirective::skipChildren) return TraversalCompletion::complete;
        const auto children = reader.childrenResult(element, readTimeout);
        if (children.template is<typename AXChildrenReadResult<Element>::NoValue>()) return TraversalCompletion::complete;
        const auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>();
        if (!available) return TraversalCompletion::readFailed;
        const auto& items = available->value;
        bool truncated = items.size() > childrenPerNode;
        const size_t count = std::min(items.size(), childrenPerNode);
        for (size_t position = 0; position < count; ++position) {
            const auto outcome = traverseSubtree(items[position], reader, depth + 1, maximumDepth, nodeBudget,
                                                 visitedNodeCount, visit);
            if (outcome == TraversalCompletion::readFailed) return outcome;
            if (outcome == TraversalCompletion::truncated) truncated = true;
        }
        return truncated ? TraversalCompletion::truncated : TraversalCompletion::complete;
    }

    // The one element matching `matches` below the start element's siblings, nearest level first.
    template <class Element>
    static Result<Element> nearestUniqueSiblingDescendant(const Element& start, const AXReading<Element>& reader,
                                                          const std::function<bool(const Element&)>& matches) {
        Element current = start;
        for (int level = 0; level < siblingLevels; ++level) {
            const auto parent = reader.elementAttribute("AXParent", current, readTimeout);
            if (!parent) return {typename Result<Element>::NotFound{}};
            const auto children = reader.childrenResult(*parent, readTimeout);
            const auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>();
            if (!available) return {typename Result<Element>::ReadFailed{}};
            const auto& items = available->value;
            if (items.size() > childrenPerNode) return {typename Result<Element>::Truncated{}};
            bool containsCurrent = false;
            for (const auto& child : items) containsCurrent = containsCurrent || reader.elementsEqual(child, current);
            if (!containsCurrent) return {typename Result<Element>::ReadFailed{}};

            std::vector<Element> found;
            int64_t visited = 0;
            bool truncated = false;
            const std::function<TraversalDirective(const Element&)> visit = [&](const Element& element) {
                if (!matches(element)) return TraversalDirective::descend;
                found.push_back(element);
                return TraversalDirective::skipChildren;
            };
            for (const auto& child : items) {
                if (reader.elementsEqual(child, current)) continue;
                const auto outcome =
                    traverseSubtree(child, reader, 0, siblingSubtreeDepth, siblingLevelNodeBudget, visited, visit);
                if (found.size() > 1) return {typename Result<Element>::Ambiguous{}};
                if (outcome == TraversalCompletion::readFailed) return {typename Result<Element>::ReadFailed{}};
                if (outcome == TraversalCompletion::truncated) truncated = true;
            }
            if (truncated) return {typename Result<Element>::Truncated{}};
            if (found.size() == 1) return {typename Result<Element>::Found{found.front()}};
            const auto role = reader.stringAttribute("AXRole", *parent, readTimeout);
            if (role == std::optional<std::string>("AXWebArea") || role == std::optional<std::string>("AXWindow")) {
                return {typename Result<Element>::NotFound{}};
            }
            current = *parent;
        }
        return {typename Result<Element>::Truncated{}};
    }

    // Pieces of one class entry split at "," and trimmed of " []\n\t"; empty pieces dropped.
    static std::vector<std::string> splitClassPieces(std::string_view entry);
};

}  // namespace corvaline
