#pragma once

// The reading entries of an adapter that keeps nothing between reads: every call finds the field
// and reads it afresh, over the live accessibility interface or over any reader (the steps are
// those of `LeaseFreeSurfaceReads`). Main thread.

#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXReader.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/LeaseFreeSurfaceReads.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace corvaline {

template <class Steps>
class StatelessSurfaceReadEntries : public LeaseFreeSurfaceReads<Steps> {
public:
    using Base = LeaseFreeSurfaceReads<Steps>;
    using Product = typename Steps::Product;

    StatelessSurfaceReadEntries() = default;
    explicit StatelessSurfaceReadEntries(Steps steps) : Base(std::move(steps)) {}

    using Base::suggestionSurfaceState;
    using Base::surfaceContracts;
    using Base::surfaceProductContract;

    // MARK: Over the live accessibility interface

    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId) const {
        return suggestionSurfaceState(root, revisionId, LiveAXReader{});
    }
    std::optional<SurfaceContracts<Product>> surfaceContracts(const std::optional<AXUIElement>& root,
                                                              uint64_t revisionId) const {
        return surfaceContracts(root, revisionId, LiveAXReader{});
    }
    std::optional<Product> surfaceProductContract(const std::optional<AXUIElement>& root, uint64_t revisionId) const {
        return surfaceProductContract(root, revisionId, LiveAXReader{});
    }
};

}  // namespace corvaline
