#pragma once

// The signed-in user's display label, from the user button of Slack's control strip. Never
// fails a read: every doubt gives `unresolved`. Main thread.

#include "Accessibility/AXReading.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Common/Reading/AXTreeWalkBounds.h"
#include "SurfaceAdapters/Slack/NativeMac/Support/SlackDOMClasses.h"
#include "SurfaceProductContracts/Slack/SlackSurfaceProductContract.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

class SlackCurrentUserIdentityExtractor final {
public:
    SlackCurrentUserIdentityExtractor() = delete;

    static constexpr float treeTimeout = 0.02f;
    static constexpr float contentTimeout = 0.05f;
    // The strip's breadth-first search and the label walk below it, each.
    static constexpr AXTreeWalkBounds walk{.depthLimit = 63, .nodeBudget = 3000, .childCap = 512};

    // `root`: the composer's window, else the application element.
    template <class Element>
    static SlackCurrentUserIdentityEvidence extract(const Element& root, const AXReading<Element>& reader) {
        const auto strip = controlStrip(root, reader);
        if (!strip) return SlackCurrentUserIdentityEvidence::unresolved();
        std::vector<std::string> labels;
        int visitedNodeCount = 0;
        if (!collectDisplayLabels(*strip, reader, 0, visitedNodeCount, labels) || labels.size() != 1) {
            return SlackCurrentUserIdentityEvidence::unresolved();
        }
        return SlackCurrentUserIdentityEvidence::displayLabel(std::move(labels));
    }

    // "User:" and a name, after no-break spaces become spaces and the ends are trimmed.
    static bool isAuthenticatedUserDescription(std::string_view description) {
        std::string spaced;
        for (const char32_t scalar : text::scalars(description)) {
            text::appendScalar(spaced, scalar == U'\u00A0' || scalar == U'\u202F' ? U' ' : scalar);
        }
        const auto trimmed = text::trimmingWhiteSpaceAndNewlines(spaced);
        constexpr std::string_view prefix = "User:";
        if (trimmed.substr(0, prefix.size()) != prefix) return false;
        return !text::trimmingWhiteSpaceAndNewlines(trimmed.substr(prefix.size())).empty();
    }

private:
    // Breadth first: the one strip of the shallowest level that holds any.
    template <class Element>
    static std::optional<Element> controlStrip(const Element& root, const AXReading<Element>& reader) {
        std::vector<Element> level{root};
        int examined = 0;
        for (int depth = 0; !walk.tooDeep(depth) && !level.empty(); ++depth) {
            std::vector<Element> matches;
            std::vector<Element> next;
            for (const auto& element : level) {
                if (walk.spent(examined)) return std::nullopt;
                ++examined;
                if (SlackDOMClasses::hasClass(element, SlackDOMClasses::controlStrip, reader) &&
                    reader.stringAttribute("AXRole", element, contentTimeout) ==
                        std::optional<std::string>("AXToolbar")) {
                    matches.push_back(element);
                    continue;
                }
                const auto children = reader.childrenResult(element, treeTimeout);
                using Children = AXChildrenReadResult<Element>;
                if (children.template is<typename Children::Failure>()) return std::nullopt;
                if (const auto* available = children.template as<typename Children::Available>()) {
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
    template <class Element>
    static bool collectDisplayLabels(const Element& element, const AXReading<Element>& reader, int depth,
                                     int& visitedNodeCount, std::vector<std::string>& rawDisplayLabels) {
        if (walk.exhausted(depth, visitedNodeCount)) return false;
        ++visitedNodeCount;
        if (SlackDOMClasses::hasClass(element, SlackDOMClasses::userButton, reader)) {
            if (reader.stringAttribute("AXRole", element, contentTimeout) !=
                std::optional<std::string>("AXPopUpButton")) {
                return false;
            }
            const auto description = reader.stringAttribute("AXDescription", element, contentTimeout);
            if (!description || !isAuthenticatedUserDescription(*description) || !rawDisplayLabels.empty()) {
                return false;
            }
            rawDisplayLabels.push_back(*description);
        }
        const auto children = reader.childrenResult(element, treeTimeout);
        using Children = AXChildrenReadResult<Element>;
        if (children.template is<typename Children::NoValue>()) return true;
        const auto* available = children.template as<typename Children::Available>();
        if (!available || walk.tooWide(available->value.size())) return false;
        for (const auto& child : available->value) {
            if (!collectDisplayLabels(child, reader, depth + 1, visitedNodeCount, rawDisplayLabels)) return false;
        }
        return true;
    }
};

}  // namespace corvaline
