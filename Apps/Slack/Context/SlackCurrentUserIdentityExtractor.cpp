#include "Apps/Slack/Context/SlackCurrentUserIdentityExtractor.h"

#include "Apps/Slack/Support/SlackDOMClasses.h"

#include <optional>
#include <utility>
#include <vector>

namespace corvaline {

namespace {

using Extractor = SlackCurrentUserIdentityExtractor;

// Breadth first: the one strip of the shallowest level that holds any.
std::optional<AXUIElement> controlStrip(const AXUIElement& root, const Extractor::Reader& reader) {
    constexpr auto walk = Extractor::walk;
    std::vector<AXUIElement> level{root};
    int examined = 0;
    for (int depth = 0; !walk.tooDeep(depth) && !level.empty(); ++depth) {
        std::vector<AXUIElement> matches;
        std::vector<AXUIElement> next;
        for (const auto& element : level) {
            if (walk.spent(examined)) return std::nullopt;
            ++examined;
            if (SlackDOMClasses::hasClass(element, SlackDOMClasses::controlStrip, reader) &&
                reader.stringAttribute("AXRole", element, Extractor::contentTimeout) ==
                    std::optional<std::string>("AXToolbar")) {
                matches.push_back(element);
                continue;
            }
            const auto children = reader.childrenResult(element, Extractor::treeTimeout);
            using Children = AXChildrenReadResult<AXUIElement>;
            if (children.is<Children::Failure>()) return std::nullopt;
            if (const auto* available = children.as<Children::Available>()) {
                if (walk.tooWide(available->value.size())) return std::nullopt;
                next.insert(next.end(), available->value.begin(), available->value.end());
            }
        }
        if (!matches.empty()) {
            if (matches.size() == 1) return matches.front();
            return std::nullopt;
        }
        level = std::move(next);
    }
    return std::nullopt;
}

// False when the walk fails: a bound reached, an unreadable branch, a user button that does
// not read as one, or a second label.
bool collectDisplayLabels(const AXUIElement& element, const Extractor::Reader& reader, int depth,
                          int& visitedNodeCount, std::vector<std::string>& rawDisplayLabels) {
    constexpr auto walk = Extractor::walk;
    if (walk.exhausted(depth, visitedNodeCount)) return false;
    ++visitedNodeCount;
    if (SlackDOMClasses::hasClass(element, SlackDOMClasses::userButton, reader)) {
        if (reader.stringAttribute("AXRole", element, Extractor::contentTimeout) !=
            std::optional<std::string>("AXPopUpButton")) {
            return false;
        }
        const auto description = reader.stringAttribute("AXDescription", element, Extractor::contentTimeout);
        if (!description || !Extractor::isAuthenticatedUserDescription(*description) || !rawDisplayLabels.empty()) {
            return false;
        }
        rawDisplayLabels.push_back(*description);
    }
    const auto children = reader.childrenResult(element, Extractor::treeTimeout);
    using Children = AXChildrenReadResult<AXUIElement>;
    if (children.is<Children::NoValue>()) return true;
    const auto* available = children.as<Children::Available>();
    if (!available || walk.tooWide(available->value.size())) return false;
    for (const auto& child : available->value) {
        if (!collectDisplayLabels(child, reader, depth + 1, visitedNodeCount, rawDisplayLabels)) return false;
    }
    return true;
}

}  // namespace

SlackCurrentUserIdentityEvidence SlackCurrentUserIdentityExtractor::extract(const AXUIElement& root,
                                                                            const Reader& reader) {
    const auto strip = controlStrip(root, reader);
    if (!strip) return SlackCurrentUserIdentityEvidence::unresolved();
    std::vector<std::string> labels;
    int visitedNodeCount = 0;
    if (!collectDisplayLabels(*strip, reader, 0, visitedNodeCount, labels) || labels.size() != 1) {
        return SlackCurrentUserIdentityEvidence::unresolved();
    }
    return SlackCurrentUserIdentityEvidence::displayLabel(std::move(labels));
}

}  // namespace corvaline
