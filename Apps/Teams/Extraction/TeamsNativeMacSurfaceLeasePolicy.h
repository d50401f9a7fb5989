#pragma once

// The Teams-specific tests of the composer lease: what a retained composer must still be, and
// whether the application's keyboard focus still leads to it. Chromium often reports its
// composer's own focus flag as false while the focus chain ends in it, so the chain decides.
// Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Teams/Extraction/TeamsFocusedEditableFinder.h"
#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Reading/AXTreeWalkBounds.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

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
        CaseVariant<ChromeAXNodeID, DomIdentifier, Placeholder, FocusedRoleOnly> value;

        static StableKey chromeAXNodeID(std::string id);
        static StableKey domIdentifier(std::string id);
        static StableKey placeholder(std::string text);
        static StableKey focusedRoleOnly();
        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const StableKey&) const = default;
    };

    // Trimmed, never empty.
    std::string role;
    StableKey stableKey;
    bool operator==(const TeamsNativeMacSurfaceSemanticIdentity&) const = default;
};
extern template class CaseVariant<
    TeamsNativeMacSurfaceSemanticIdentity::StableKey::ChromeAXNodeID,
    TeamsNativeMacSurfaceSemanticIdentity::StableKey::DomIdentifier,
    TeamsNativeMacSurfaceSemanticIdentity::StableKey::Placeholder,
    TeamsNativeMacSurfaceSemanticIdentity::StableKey::FocusedRoleOnly>;

class TeamsNativeMacSurfaceLeasePolicy final {
public:
    TeamsNativeMacSurfaceLeasePolicy() = delete;

    static constexpr float readTimeout = 0.02f;
    // Focused elements followed from the application or its window.
    static constexpr int focusChainLimit = 11;
    // Focused children followed below an element of the chain.
    static constexpr AXTreeWalkBounds focusedChildWalk{.depthLimit = 10, .childCap = 48};
    static constexpr int ancestorStepLimit = 10;

    using Candidate = TeamsFocusedEditableFinder::FocusedEditableCandidate;
    using Reader = AXReading<AXUIElement>;

    // Keyed by the first of node identifier, DOM identifier and placeholder that is not blank;
    // description and title take no part.
    static std::optional<TeamsNativeMacSurfaceSemanticIdentity> semanticIdentity(const Candidate& candidate);

    // Whether the focus chain of the application, else of its focused window, reaches the target
    // (or an ancestor or descendant of it, or a focused child route down to it).
    static bool focusedRouteConfirms(const AXUIElement& root, const AXUIElement& target, const Reader& reader);

    static bool focusedChildRouteConfirms(const AXUIElement& element, const AXUIElement& target, const Reader& reader,
                                          int depth);

    // Whether `ancestor` is among the first ten parents of `element`.
    static bool isAncestor(const AXUIElement& ancestor, const AXUIElement& element, const Reader& reader);

    // Trimmed; absent when nothing is left.
    static std::optional<std::string> normalized(const std::optional<std::string>& value) {
        if (!value) return std::nullopt;
        const auto trimmed = text::trimmingWhiteSpaceAndNewlines(*value);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
};

}  // namespace corvaline
