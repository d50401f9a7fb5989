#pragma once

// The Teams-specific tests of the composer lease: what a retained composer must still be, and
// whether the application's keyboard focus still leads to it. Chromium often reports its
// composer's own focus flag as false while the focus chain ends in it, so the chain decides.
// Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Common/Reading/AXTreeWalkBounds.h"
#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsFocusedEditableFinder.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvaline {

struct TeamsNativeMacSurfaceSemanticIdentity {
    struct StableKey {
        struct ChromeAXNodeID {
            std::string value;
            bool operator==(const ChromeAXNodeID&) const = default;
        };
        struct DomIdentifier {
            std::string value;
            bool operator==(const DomIdentifier&) const = default;
        };
        struct Placeholder {
            std::string value;
            bool operator==(const Placeholder&) const = default;
        };
        struct FocusedRoleOnly {
            bool operator==(const FocusedRoleOnly&) const = default;
        };
        std::variant<ChromeAXNodeID, DomIdentifier, Placeholder, FocusedRoleOnly> value;

        static StableKey chromeAXNodeID(std::string id) { return {ChromeAXNodeID{std::move(id)}}; }
        static StableKey domIdentifier(std::string id) { return {DomIdentifier{std::move(id)}}; }
        static StableKey placeholder(std::string text) { return {Placeholder{std::move(text)}}; }
        static StableKey focusedRoleOnly() { return {FocusedRoleOnly{}}; }
        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const StableKey&) const = default;
    };

    // Trimmed, never empty.
    std::string role;
    StableKey stableKey;
    bool operator==(const TeamsNativeMacSurfaceSemanticIdentity&) const = default;
};

class TeamsNativeMacSurfaceLeasePolicy final {
public:
    TeamsNativeMacSurfaceLeasePolicy() = delete;

    static constexpr float readTimeout = 0.02f;
    // Focused elements followed from the application or its window.
    static constexpr int focusChainLimit = 11;
    // Focused children followed below an element of the chain.
    static constexpr AXTreeWalkBounds focusedChildWalk{.depthLimit = 10, .childCap = 48};
    static constexpr int ancestorStepLimit = 10;

    // Keyed by the first of node identifier, DOM identifier and placeholder that is not blank;
    // description and title take no part.
    template <class Element>
    static std::optional<TeamsNativeMacSurfaceSemanticIdentity> semanticIdentity(
        const TeamsFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate) {
        const auto role = text::trimmingWhiteSpaceAndNewlines(candidate.role);
        if (role.empty()) return std::nullopt;
        using Key = TeamsNativeMacSurfaceSemanticIdentity::StableKey;
        auto key = Key::focusedRoleOnly();
        if (auto nodeID = normalized(candidate.chromeAXNodeID)) {
            key = Key::chromeAXNodeID(std::move(*nodeID));
        } else if (auto domIdentifier = normalized(candidate.domIdentifier)) {
            key = Key::domIdentifier(std::move(*domIdentifier));
        } else if (auto placeholder = normalized(candidate.placeholder)) {
            key = Key::placeholder(std::move(*placeholder));
        }
        return TeamsNativeMacSurfaceSemanticIdentity{.role = std::string(role), .stableKey = std::move(key)};
    }

    // Whether the focus chain of the application, else of its focused window, reaches the target
    // (or an ancestor or descendant of it, or a focused child route down to it).
    template <class Element>
    static bool focusedRouteConfirms(const Element& root, const Element& target, const AXReading<Element>& reader) {
        if (const auto focused = reader.elementAttribute("AXFocusedUIElement", root, readTimeout)) {
            if (chainConfirms(*focused, target, reader)) return true;
        }
        const auto window = reader.elementAttribute("AXFocusedWindow", root, readTimeout);
        if (!window) return false;
        const auto focused = reader.elementAttribute("AXFocusedUIElement", *window, readTimeout);
        return focused && chainConfirms(*focused, target, reader);
    }

    template <class Element>
    static bool focusedChildRouteConfirms(const Element& element, const Element& target,
                                          const AXReading<Element>& reader, int depth) {
        if (focusedChildWalk.tooDeep(depth)) return false;
        const auto children = reader.children(element, readTimeout);
        if (!children || children->empty()) return false;
        const size_t count = focusedChildWalk.taken(children->size());
        for (size_t position = 0; position < count; ++position) {
            const auto& child = (*children)[position];
            if (reader.boolAttribute("AXFocused", child, readTimeout) != true) continue;
            Element current = child;
            for (int step = depth;; ++step) {
                if (related(current, target, reader)) return true;
                if (focusedChildRouteConfirms(current, target, reader, step + 1)) return true;
                if (step >= focusedChildWalk.depthLimit) break;
                const auto next = reader.elementAttribute("AXFocusedUIElement", current, readTimeout);
                if (!next) break;
                current = *next;
            }
        }
        return false;
    }

    // Whether `ancestor` is among the first ten parents of `element`.
    template <class Element>
    static bool isAncestor(const Element& ancestor, const Element& element, const AXReading<Element>& reader) {
        Element current = element;
        for (int step = 0; step < ancestorStepLimit; ++step) {
            const auto parent = reader.elementAttribute("AXParent", current, readTimeout);
            if (!parent) return false;
            if (reader.elementsEqual(*parent, ancestor)) return true;
            current = *parent;
        }
        return false;
    }

    // Trimmed; absent when nothing is left.
    static std::optional<std::string> normalized(const std::optional<std::string>& value) {
        if (!value) return std::nullopt;
        const auto trimmed = text::trimmingWhiteSpaceAndNewlines(*value);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }

private:
    template <class Element>
    static bool related(const Element& current, const Element& target, const AXReading<Element>& reader) {
        return reader.elementsEqual(current, target) || isAncestor(current, target, reader) ||
               isAncestor(target, current, reader);
    }

    template <class Element>
    static bool chainConfirms(const Element& start, const Element& target, const AXReading<Element>& reader) {
        Element current = start;
        for (int step = 1;; ++step) {
            if (related(current, target, reader)) return true;
            if (focusedChildRouteConfirms(current, target, reader, step)) return true;
            if (step >= focusChainLimit) return false;
            const auto next = reader.elementAttribute("AXFocusedUIElement", current, readTimeout);
            if (!next) return false;
            current = *next;
        }
    }
};

}  // namespace corvaline
