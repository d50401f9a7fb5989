#pragma once

// Which part of Slack's window belongs to the focused composer: the message list above the main
// composer, or the part of a list row above a composer inside it (an edit or a reply in a
// thread). Context is read only there. Main thread, stateless; every walk is bounded.

#include "Accessibility/AXReading.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Reading/AXTreeWalkBounds.h"
#include "SurfaceAdapters/Slack/NativeMac/Extraction/Focus/SlackFocusedEditableFinder.h"
#include "SurfaceAdapters/Slack/NativeMac/Support/SlackDOMClasses.h"
#include "SurfaceAdapters/Slack/NativeMac/Support/SlackFrameGeometry.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

struct SlackContextFrameScope {
    SuggestionRect frame;
    // How far above the composer's top the bottom of context text may lie.
    double verticalReach = 0;
    bool operator==(const SlackContextFrameScope&) const = default;
};

template <class Element>
struct SlackContextScope {
    Element root;
    SlackContextFrameScope frameScope;
    // The composer's frame: nothing drawn inside it is context.
    std::vector<SuggestionRect> excludedFrames;
};

// Tells message-body text from the timestamps, reply bars, day dividers and foreword around it.
class SlackContextTextEligibility final {
public:
    SlackContextTextEligibility() = delete;

    static constexpr float parentTimeout = 0.02f;
    static constexpr int climbLimit = 8;

    // The element or one of its nearest ancestors is a message body, and none nearer is an
    // excluded text.
    template <class Element>
    static bool isMessageBodyText(const Element& element, const AXReading<Element>& reader) {
        std::optional<Element> current = element;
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

    template <class Element>
    static bool isMessageBodyContainer(const Element& element, const AXReading<Element>& reader) {
        return SlackDOMClasses::containsPrefix(SlackDOMClasses::classes(element, reader),
                                               SlackDOMClasses::messageBodyPrefix);
    }
};

class SlackContextScopeResolver final {
public:
    SlackContextScopeResolver() = delete;

    static constexpr float treeTimeout = 0.02f;
    static constexpr float contentTimeout = 0.05f;
    static constexpr int ancestorLimit = 64;
    static constexpr int mainSurfaceAncestorLimit = 16;
    static constexpr AXTreeWalkBounds walk{.depthLimit = 63, .nodeBudget = 3000, .childCap = 512};

    template <class Element>
    static std::optional<SlackContextScope<Element>> resolve(
        const SlackFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const AXReading<Element>& reader) {
        const auto ancestry = ancestors(candidate.element, reader);
        if (auto scope = focusedListBranchScope(candidate, ancestry, reader)) return scope;
        return mainSurfaceScope(candidate, ancestry, reader);
    }

    // The text ends above the composer, within the scope's reach, and sits inside the scope.
    static bool contextFrameContains(const std::optional<SuggestionRect>& textFrame, const SuggestionRect& composeFrame,
                                     const SlackContextFrameScope& frameScope) {
        using G = SlackFrameGeometry;
        if (!G::isUsable(textFrame)) return false;
        const auto& text = *textFrame;
        return G::maxY(text) <= G::minY(composeFrame) &&
               G::maxY(text) >= G::minY(composeFrame) - frameScope.verticalReach &&
               G::containsMidpoint(frameScope.frame, text) && G::overlapsHorizontallyByHalf(text, frameScope.frame);
    }

    // The first present of "AXValue", "AXTitle" and "AXDescription".
    template <class Element>
    static std::optional<std::string> text(const Element& element, const AXReading<Element>& reader) {
        for (const auto attribute : {"AXValue", "AXTitle", "AXDescription"}) {
            if (auto value = reader.stringAttribute(attribute, element, contentTimeout)) return value;
        }
        return std::nullopt;
    }

    // No-break spaces as spaces, trimmed; empty without text.
    template <class Element>
    static std::string normalizedText(const Element& element, const AXReading<Element>& reader) {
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

private:
    template <class Element>
    struct Ancestor {
        Element element;
        std::string role;
        std::string subrole;
        std::string title;
        std::string description;
        SuggestionRect frame;
    };

    template <class Element>
    struct Child {
        Element element;
        SuggestionRect frame;
    };

    // Nearest first; parents without a usable frame are passed over.
    template <class Element>
    static std::vector<Ancestor<Element>> ancestors(const Element& element, const AXReading<Element>& reader) {
        std::vector<Ancestor<Element>> found;
        std::optional<Element> current = element;
        for (int step = 0; step < ancestorLimit; ++step) {
            current = reader.elementAttribute("AXParent", *current, treeTimeout);
            if (!current) break;
            const auto frame = SlackFrameGeometry::frame(reader.frame(*current, contentTimeout));
            if (!SlackFrameGeometry::isUsable(frame)) continue;
            const auto read = [&](std::string_view attribute) {
                return reader.stringAttribute(attribute, *current, contentTimeout).value_or("");
            };
            found.push_back(Ancestor<Element>{.element = *current,
                                              .role = read("AXRole"),
                                              .subrole = read("AXSubrole"),
                                              .title = read("AXTitle"),
                                              .description = read("AXDescription"),
                                              .frame = *frame});
        }
        return found;
    }

    template <class Element>
    static std::optional<SlackContextScope<Element>> focusedListBranchScope(
        const SlackFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const std::vector<Ancestor<Element>>& ancestry, const AXReading<Element>& reader) {
        using G = SlackFrameGeometry;
        const auto list = std::find_if(ancestry.begin(), ancestry.end(),
                                       [](const Ancestor<Element>& ancestor) { return ancestor.role == "AXList"; });
        if (list == ancestry.end()) return std::nullopt;
        const auto children = directChildren(list->element, reader);
        const auto& compose = candidate.frame;
        const auto index = directChildIndexContainingFrame(children, compose, reader);
        if (!index) return std::nullopt;
        const auto& row = children[*index].frame;
        const double bottom = std::min(G::maxY(row), G::minY(compose));
        if (!(G::minY(row) < bottom)) return std::nullopt;
        const SuggestionRect frame{G::minX(row), G::minY(row), row.width, bottom - G::minY(row)};
        return SlackContextScope<Element>{.root = children[*index].element,
                                          .frameScope = {.frame = frame, .verticalReach = frame.height},
                                          .excludedFrames = {compose}};
    }

    template <class Element>
    static std::vector<Child<Element>> directChildren(const Element& element, const AXReading<Element>& reader) {
        std::vector<Child<Element>> found;
        for (const auto& child : reader.children(element, treeTimeout).value_or(std::vector<Element>{})) {
            const auto frame = SlackFrameGeometry::frame(reader.frame(child, contentTimeout));
            if (SlackFrameGeometry::isUsable(frame)) found.push_back(Child<Element>{child, *frame});
        }
        return found;
    }

    // The row that holds the composer: by its subtree, by the composer's midpoint, by an
    // intersection overlapping by half, else the nearest row overlapping by half.
    template <class Element>
    static std::optional<size_t> directChildIndexContainingFrame(const std::vector<Child<Element>>& children,
                                                                 const SuggestionRect& compose,
                                                                 const AXReading<Element>& reader) {
        using G = SlackFrameGeometry;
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

    template <class Element>
    static bool subtreeContainsFocusedTextArea(const Element& element, const SuggestionRect& focusedFrame,
                                               const AXReading<Element>& reader, int depth, int& visitedNodeCount) {
        if (walk.exhausted(depth, visitedNodeCount)) return false;
        ++visitedNodeCount;
        if (reader.stringAttribute("AXRole", element, contentTimeout) == std::optional<std::string>("AXTextArea")) {
            const auto frame = SlackFrameGeometry::frame(reader.frame(element, contentTimeout));
            if (frame && isSameFocusedFrame(*frame, focusedFrame)) return true;
        }
        const auto children = reader.children(element, treeTimeout).value_or(std::vector<Element>{});
        const size_t count = walk.taken(children.size());
        for (size_t position = 0; position < count; ++position) {
            if (subtreeContainsFocusedTextArea(children[position], focusedFrame, reader, depth + 1, visitedNodeCount)) {
                return true;
            }
        }
        return false;
    }

    static bool isSameFocusedFrame(const SuggestionRect& a, const SuggestionRect& focused) {
        using G = SlackFrameGeometry;
        if (!G::overlapsHorizontallyByHalf(a, focused)) return false;
        const double h = std::min(a.height, focused.height);
        return std::abs(G::midY(a) - G::midY(focused)) <= h && G::verticalGap(a, focused) <= h;
    }

    template <class Element>
    static std::optional<SlackContextScope<Element>> mainSurfaceScope(
        const SlackFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const std::vector<Ancestor<Element>>& ancestry, const AXReading<Element>& reader) {
        using G = SlackFrameGeometry;
        const auto& compose = candidate.frame;
        const size_t count = std::min<size_t>(ancestry.size(), mainSurfaceAncestorLimit);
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
                return SlackContextScope<Element>{
                    .root = *list, .frameScope = frameScope, .excludedFrames = {compose}};
            }
            visitedNodeCount = 0;
            if (subtreeContainsVisibleContext(ancestor.element, compose, frameScope, reader, 0, visitedNodeCount)) {
                return SlackContextScope<Element>{
                    .root = ancestor.element, .frameScope = frameScope, .excludedFrames = {compose}};
            }
        }
        return std::nullopt;
    }

    // A content list that holds visible context; a content list without any is not searched.
    template <class Element>
    static std::optional<Element> mainContentList(const Element& element, const SuggestionRect& compose,
                                                  const SlackContextFrameScope& frameScope,
                                                  const AXReading<Element>& reader, int depth, int& visitedNodeCount) {
        if (walk.exhausted(depth, visitedNodeCount)) return std::nullopt;
        ++visitedNodeCount;
        const auto role = reader.stringAttribute("AXRole", element, contentTimeout);
        const auto subrole = reader.stringAttribute("AXSubrole", element, contentTimeout);
        if (role == std::optional<std::string>("AXList") && subrole == std::optional<std::string>("AXContentList")) {
            const auto frame = SlackFrameGeometry::frame(reader.frame(element, contentTimeout));
            int freshCount = 0;
            if (frame && frame->width > 0 && frame->height > 0 &&
                subtreeContainsVisibleContext(element, compose, frameScope, reader, 0, freshCount)) {
                return element;
            }
            return std::nullopt;
        }
        const auto children = reader.children(element, treeTimeout).value_or(std::vector<Element>{});
        const size_t count = walk.taken(children.size());
        for (size_t position = 0; position < count; ++position) {
            if (auto list = mainContentList(children[position], compose, frameScope, reader, depth + 1,
                                            visitedNodeCount)) {
                return list;
            }
        }
        return std::nullopt;
    }

    template <class Element>
    static bool subtreeContainsVisibleContext(const Element& element, const SuggestionRect& compose,
                                              const SlackContextFrameScope& frameScope,
                                              const AXReading<Element>& reader, int depth, int& visitedNodeCount) {
        if (walk.exhausted(depth, visitedNodeCount)) return false;
        ++visitedNodeCount;
        if (reader.stringAttribute("AXRole", element, contentTimeout) == std::optional<std::string>("AXStaticText") &&
            SlackContextTextEligibility::isMessageBodyText(element, reader)) {
            const auto frame = SlackFrameGeometry::frame(reader.frame(element, contentTimeout));
            if (frame && contextFrameContains(frame, compose, frameScope) &&
                SlackFrameGeometry::overlapsHorizontallyByHalf(*frame, compose) &&
                !normalizedText(element, reader).empty()) {
                return true;
            }
        }
        const auto children = reader.children(element, treeTimeout).value_or(std::vector<Element>{});
        const size_t count = walk.taken(children.size());
        for (size_t position = 0; position < count; ++position) {
            if (subtreeContainsVisibleContext(children[position], compose, frameScope, reader, depth + 1,
                                              visitedNodeCount)) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace corvaline
