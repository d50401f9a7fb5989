#include "Apps/Slack/Context/SlackContextScopeResolver.h"

#include "Apps/Slack/Support/SlackDOMClasses.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace corvaline {

namespace {

using Resolver = SlackContextScopeResolver;
using G = SlackFrameGeometry;

struct Ancestor {
    AXUIElement element;
    std::string role;
    std::string subrole;
    std::string title;
    std::string description;
    SuggestionRect frame;
};

struct Child {
    AXUIElement element;
    SuggestionRect frame;
};

// Nearest first; parents without a usable frame are passed over.
std::vector<Ancestor> ancestors(const AXUIElement& element, const Resolver::Reader& reader) {
    std::vector<Ancestor> found;
    std::optional<AXUIElement> current = element;
    for (int step = 0; step < Resolver::ancestorLimit; ++step) {
        current = reader.elementAttribute("AXParent", *current, Resolver::treeTimeout);
        if (!current) break;
        const auto frame = G::frame(reader.frame(*current, Resolver::contentTimeout));
        if (!G::isUsable(frame)) continue;
        const auto read = [&](std::string_view attribute) {
            return reader.stringAttribute(attribute, *current, Resolver::contentTimeout).value_or("");
        };
        found.push_back(Ancestor{.element = *current,
                                 .role = read("AXRole"),
                                 .subrole = read("AXSubrole"),
                                 .title = read("AXTitle"),
                                 .description = read("AXDescription"),
                                 .frame = *frame});
    }
    return found;
}

std::vector<Child> directChildren(const AXUIElement& element, const Resolver::Reader& reader) {
    std::vector<Child> found;
    for (const auto& child :
         reader.children(element, Resolver::treeTimeout).value_or(std::vector<AXUIElement>{})) {
        const auto frame = G::frame(reader.frame(child, Resolver::contentTimeout));
        if (G::isUsable(frame)) found.push_back(Child{child, *frame});
    }
    return found;
}

bool isSameFocusedFrame(const SuggestionRect& a, const SuggestionRect& focused) {
    if (!G::overlapsHorizontallyByHalf(a, focused)) return false;
    const double h = std::min(a.height, focused.height);
    return std::abs(G::midY(a) - G::midY(focused)) <= h && G::verticalGap(a, focused) <= h;
}

bool subtreeContainsFocusedTextArea(const AXUIElement& element, const SuggestionRect& focusedFrame,
                                    const Resolver::Reader& reader, int depth, int& visitedNodeCount) {
    constexpr auto walk = Resolver::walk;
    if (walk.exhausted(depth, visitedNodeCount)) return false;
    ++visitedNodeCount;
    if (reader.stringAttribute("AXRole", element, Resolver::contentTimeout) ==
        std::optional<std::string>("AXTextArea")) {
        const auto frame = G::frame(reader.frame(element, Resolver::contentTimeout));
        if (frame && isSameFocusedFrame(*frame, focusedFrame)) return true;
    }
    const auto children = reader.children(element, Resolver::treeTimeout).value_or(std::vector<AXUIElement>{});
    const size_t count = walk.taken(children.size());
    for (size_t position = 0; position < count; ++position) {
        if (subtreeContainsFocusedTextArea(children[position], focusedFrame, reader, depth + 1, visitedNodeCount)) {
            return true;
        }
    }
    return false;
}

// The row that holds the composer: by its subtree, by the composer's midpoint, by an
// intersection overlapping by half, else the nearest row overlapping by half.
std::optional<size_t> directChildIndexContainingFrame(const std::vector<Child>& children, const SuggestionRect& compose,
                                                      const Resolver::Reader& reader) {
    for (size_t index = 0; index < children.size(); ++index) {
        int visitedNodeCount = 0;
        if (subtreeContainsFocusedTextArea(children[index].element, compose, reader, 0, visitedNodeCount)) {
            return index;
        }
    }
    for (size_t index = 0; index < children.size(); ++index) {
        if (G::containsMidpoint(children[index].frame, compose)) return index;
    }
    for (size_t index = 0; index < children.size(); ++index) {
        const auto& frame = children[index].frame;
        if (G::intersects(frame, compose) && G::overlapsHorizontallyByHalf(frame, compose)) return index;
    }
    std::optional<size_t> nearest;
    double nearestDistance = 0;
    for (size_t index = 0; index < children.size(); ++index) {
        const auto& frame = children[index].frame;
        if (!G::overlapsHorizontallyByHalf(frame, compose)) continue;
        double distance = 0;
        if (!G::intersects(frame, compose)) {
            distance = G::maxY(frame) < G::minY(compose) ? G::minY(compose) - G::maxY(frame)
                                                         : G::minY(frame) - G::maxY(compose);
        }
        if (!nearest || distance < nearestDistance) {
            nearest = index;
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::optional<SlackContextScope> focusedListBranchScope(const Resolver::Candidate& candidate,
                                                        const std::vector<Ancestor>& ancestry,
                                                        const Resolver::Reader& reader) {
    const auto list = std::find_if(ancestry.begin(), ancestry.end(),
                                   [](const Ancestor& ancestor) { return ancestor.role == "AXList"; });
    if (list == ancestry.end()) return std::nullopt;
    const auto children = directChildren(list->element, reader);
    const auto& compose = candidate.frame;
    const auto index = directChildIndexContainingFrame(children, compose, reader);
    if (!index) return std::nullopt;
    const auto& row = children[*index].frame;
    const double bottom = std::min(G::maxY(row), G::minY(compose));
    if (!(G::minY(row) < bottom)) return std::nullopt;
    const SuggestionRect frame{G::minX(row), G::minY(row), row.width, bottom - G::minY(row)};
    return SlackContextScope{.root = children[*index].element,
                             .frameScope = {.frame = frame, .verticalReach = frame.height},
                             .excludedFrames = {compose}};
}

bool subtreeContainsVisibleContext(const AXUIElement& element, const SuggestionRect& compose,
                                   const SlackContextFrameScope& frameScope, const Resolver::Reader& reader, int depth,
                                   int& visitedNodeCount) {
    constexpr auto walk = Resolver::walk;
    if (walk.exhausted(depth, visitedNodeCount)) return false;
    ++visitedNodeCount;
    if (reader.stringAttribute("AXRole", element, Resolver::contentTimeout) ==
            std::optional<std::string>("AXStaticText") &&
        SlackContextTextEligibility::isMessageBodyText(element, reader)) {
        const auto frame = G::frame(reader.frame(element, Resolver::contentTimeout));
        if (frame && Resolver::contextFrameContains(frame, compose, frameScope) &&
            G::overlapsHorizontallyByHalf(*frame, compose) && !Resolver::normalizedText(element, reader).empty()) {
            return true;
        }
    }
    const auto children = reader.children(element, Resolver::treeTimeout).value_or(std::vector<AXUIElement>{});
    const size_t count = walk.taken(children.size());
    for (size_t position = 0; position < count; ++position) {
        if (subtreeContainsVisibleContext(children[position], compose, frameScope, reader, depth + 1,
                                          visitedNodeCount)) {
            return true;
        }
    }
    return false;
}

// A content list that holds visible context; a content list without any is not searched.
std::optional<AXUIElement> mainContentList(const AXUIElement& element, const SuggestionRect& compose,
                                           const SlackContextFrameScope& frameScope, const Resolver::Reader& reader,
                                           int depth, int& visitedNodeCount) {
    constexpr auto walk = Resolver::walk;
    if (walk.exhausted(depth, visitedNodeCount)) return std::nullopt;
    ++visitedNodeCount;
    const auto role = reader.stringAttribute("AXRole", element, Resolver::contentTimeout);
    const auto subrole = reader.stringAttribute("AXSubrole", element, Resolver::contentTimeout);
    if (role == std::optional<std::string>("AXList") && subrole == std::optional<std::string>("AXContentList")) {
        const auto frame = G::frame(reader.frame(element, Resolver::contentTimeout));
        int freshCount = 0;
        if (frame && frame->width > 0 && frame->height > 0 &&
            subtreeContainsVisibleContext(element, compose, frameScope, reader, 0, freshCount)) {
            return element;
        }
        return std::nullopt;
    }
    const auto children = reader.children(element, Resolver::treeTimeout).value_or(std::vector<AXUIElement>{});
    const size_t count = walk.taken(children.size());
    for (size_t position = 0; position < count; ++position) {
        if (auto list =
                mainContentList(children[position], compose, frameScope, reader, depth + 1, visitedNodeCount)) {
            return list;
        }
    }
    return std::nullopt;
}

std::optional<SlackContextScope> mainSurfaceScope(const Resolver::Candidate& candidate,
                                                  const std::vector<Ancestor>& ancestry,
                                                  const Resolver::Reader& reader) {
    const auto& compose = candidate.frame;
    const size_t count = std::min<size_t>(ancestry.size(), Resolver::mainSurfaceAncestorLimit);
    for (size_t index = 0; index < count; ++index) {
        const auto& ancestor = ancestry[index];
        const auto& a = ancestor.frame;
        const bool qualifies =
            G::minY(a) < G::minY(compose) && G::maxY(a) >= G::minY(compose) &&
            G::overlapsHorizontallyByHalf(a, compose) && a.height > 0 &&
            G::minY(compose) - G::minY(a) >= 0.5 * a.height && G::minX(a) <= G::minX(compose) &&
            G::maxX(a) >= G::maxX(compose) && a.width > 0 &&
            (G::minX(compose) - G::minX(a)) / a.width <= 0.18 && (G::maxX(a) - G::maxX(compose)) / a.width <= 0.18;
        if (!qualifies) continue;
        const SlackContextFrameScope frameScope{.frame = a, .verticalReach = std::max(0.0, 0.65 * a.height)};
        int visitedNodeCount = 0;
        if (auto list = mainContentList(ancestor.element, compose, frameScope, reader, 0, visitedNodeCount)) {
            return SlackContextScope{.root = *list, .frameScope = frameScope, .excludedFrames = {compose}};
        }
        visitedNodeCount = 0;
        if (subtreeContainsVisibleContext(ancestor.element, compose, frameScope, reader, 0, visitedNodeCount)) {
            return SlackContextScope{.root = ancestor.element, .frameScope = frameScope, .excludedFrames = {compose}};
        }
    }
    return std::nullopt;
}

}  // namespace

bool SlackContextTextEligibility::isMessageBodyText(const AXUIElement& element, const Reader& reader) {
    std::optional<AXUIElement> current = element;
    for (int examined = 0; examined < climbLimit && current; ++examined) {
        const auto classes = SlackDOMClasses::classes(*current, reader);
        if (SlackDOMClasses::containsPrefix(classes, SlackDOMClasses::messageBodyPrefix)) return true;
        if (SlackDOMClasses::contains(classes, SlackDOMClasses::timestamp) ||
            SlackDOMClasses::contains(classes, SlackDOMClasses::replyBarDescription) ||
            SlackDOMClasses::contains(classes, SlackDOMClasses::dayDividerPill) ||
            SlackDOMClasses::containsPrefix(classes, SlackDOMClasses::forewordPrefix)) {
            return false;
        }
        current = reader.elementAttribute("AXParent", *current, parentTimeout);
    }
    return false;
}

bool SlackContextTextEligibility::isMessageBodyContainer(const AXUIElement& element, const Reader& reader) {
    return SlackDOMClasses::containsPrefix(SlackDOMClasses::classes(element, reader),
                                           SlackDOMClasses::messageBodyPrefix);
}

std::optional<SlackContextScope> SlackContextScopeResolver::resolve(const Candidate& candidate, const Reader& reader) {
    const auto ancestry = ancestors(candidate.element, reader);
    if (auto scope = focusedListBranchScope(candidate, ancestry, reader)) return scope;
    return mainSurfaceScope(candidate, ancestry, reader);
}

std::optional<std::string> SlackContextScopeResolver::text(const AXUIElement& element, const Reader& reader) {
    for (const auto attribute : {"AXValue", "AXTitle", "AXDescription"}) {
        if (auto value = reader.stringAttribute(attribute, element, contentTimeout)) return value;
    }
    return std::nullopt;
}

std::string SlackContextScopeResolver::normalizedText(const AXUIElement& element, const Reader& reader) {
    const auto value = text(element, reader);
    if (!value) return "";
    std::string replaced;
    replaced.reserve(value->size());
    for (size_t position = 0; position < value->size(); ++position) {
        if (value->compare(position, 2, "\xC2\xA0") == 0) {
            replaced.push_back(' ');
            ++position;
        } else {
            replaced.push_back((*value)[position]);
        }
    }
    return std::string(text::trimmingWhiteSpaceAndNewlines(replaced));
}

}  // namespace corvaline
