#pragma once

// Bounded walks of Gmail's page structure, shared by the body, composer and prior-message
// readers, and the exact, case-sensitive DOM class reads they match on.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/CaseVariant.h"

#include <cstdint>
#include <functional>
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

    enum class TraversalCompletion { complete,
                                     truncated,
                                     readFailed };
    enum class TraversalDirective { descend,
                                    skipChildren };

    struct Result {
        struct Found {
            AXUIElement element;
        };
        struct NotFound {};
        struct Ambiguous {};
        struct Truncated {};
        struct ReadFailed {};
        CaseVariant<Found, NotFound, Ambiguous, Truncated, ReadFailed> value;

        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        const AXUIElement* found() const {
            const auto* hit = std::get_if<Found>(&value);
            return hit ? &hit->element : nullptr;
        }
    };

    using Reader = AXReading<AXUIElement>;

    // The pieces of every class entry split at "," and trimmed of " []\n\t"; "AXDOMClassList"
    // read as a list, else as one string.
    static std::set<std::string> domClasses(const AXUIElement& element, const Reader& reader);
    static bool hasClass(std::string_view domClass, const AXUIElement& element, const Reader& reader);
    static bool hasClasses(const std::set<std::string>& required, const AXUIElement& element, const Reader& reader);

    // Depth-first, the first 220 children of each node in order; `visitedNodeCount` may be shared
    // across calls.
    static TraversalCompletion traverseSubtree(const AXUIElement& element, const Reader& reader, int depth,
                                               int maximumDepth, int64_t nodeBudget, int64_t& visitedNodeCount,
                                               const std::function<TraversalDirective(const AXUIElement&)>& visit);

    // The one element matching `matches` below the start element's siblings, nearest level first.
    static Result nearestUniqueSiblingDescendant(const AXUIElement& start, const Reader& reader,
                                                 const std::function<bool(const AXUIElement&)>& matches);

    // Pieces of one class entry split at "," and trimmed of " []\n\t"; empty pieces dropped.
    static std::vector<std::string> splitClassPieces(std::string_view entry);
};
extern template class CaseVariant<
    GmailScopedStructureSearch::Result::Found, GmailScopedStructureSearch::Result::NotFound,
    GmailScopedStructureSearch::Result::Ambiguous, GmailScopedStructureSearch::Result::Truncated,
    GmailScopedStructureSearch::Result::ReadFailed>;

}  // namespace corvaline
