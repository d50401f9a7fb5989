#pragma once

// The search the Chromium and native chat composers share: the root itself, then the focus path
// below the application's focused element (where focus counts as confirmed), then a bounded
// pre-order walk of the tree in which an element must report focus itself. Every walk is bounded
// in depth, nodes and children per node. The product supplies the single-element test. Main
// thread, stateless.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/Concurrency/UniqueFunction.h"
#include "SurfaceAdapters/Reading/AXTreeWalkBounds.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvaline {

struct BoundedFocusedCandidateSearch {
    BoundedFocusedCandidateSearch() = delete;

    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.02f;
    // Depths 0 to 9 along the focus path.
    static constexpr AXTreeWalkBounds focusPathWalk{.depthLimit = 9, .childCap = 48};
    // Nodes deeper than the limit are tested but not expanded.
    static constexpr AXTreeWalkBounds fallbackWalk{.depthLimit = 13, .nodeBudget = 700, .childCap = 64};

    // `accepts(element, focusConfirmed)`: whether the element is the product's candidate (the
    // test keeps what it read of it). The search stops at the first one.
    using Test = FunctionRef<bool(const AXUIElement&, bool focusConfirmed)>;
    static bool search(const std::optional<AXUIElement>& root, const Reader& reader, const Test& accepts);

    // The first tests of most composers: the role, the element's own focus unless the search
    // confirmed it, and no explicit false of "AXEnabled"; read in that order, each only when the
    // one before passed.
    static bool passesComposerGate(const AXUIElement& element, const Reader& reader, std::string_view role,
                                   bool focusConfirmed, float timeout);

    // `test(element, focusConfirmed)`: the product's candidate, or absent.
    template <class Candidate, class ElementTest>
    static std::optional<Candidate> find(const std::optional<AXUIElement>& root, const Reader& reader,
                                         const ElementTest& test) {
        std::optional<Candidate> hit;
        search(root, reader, [&](const AXUIElement& element, bool focusConfirmed) {
            hit = test(element, focusConfirmed);
            return hit.has_value();
        });
        return hit;
    }

    // The same with a product rule that takes the reader: `candidate(element, reader, focusConfirmed)`.
    template <class Candidate, class CandidateRule>
    static std::optional<Candidate> findWith(const std::optional<AXUIElement>& root, const Reader& reader,
                                             const CandidateRule& candidate) {
        return find<Candidate>(root, reader, [&](const AXUIElement& element, bool focusConfirmed) {
            return candidate(element, reader, focusConfirmed);
        });
    }
};

}  // namespace corvaline
