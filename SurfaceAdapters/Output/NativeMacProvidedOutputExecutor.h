#pragma once

// The native executor template's steps over providers alone, for a product executor with reads
// of its own (a leased or observation-aware adapter): it hands the steps its render surface
// provider and its injection target provider, and the steps read nothing else.

#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"
#include "SurfaceAdapters/Output/NativeMacOutputExecutorTemplate.h"

#include <cstdint>
#include <optional>

namespace corvaline {

// Answers nothing: the steps never read through it.
struct NativeMacProvidedSurfaceAdapter {
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>&, uint64_t) const {
        return std::nullopt;
    }
};

// Where accepted text goes: the field and the state it was found in.
struct NativeMacInjectionTarget {
    SuggestionSurfaceState surface;
    AXUIElement element;
};

class NativeMacProvidedOutputExecutor final
    : public NativeMacOutputExecutorTemplate<NativeMacProvidedOutputExecutor, NativeMacProvidedSurfaceAdapter,
                                             NativeMacGhostTextDisplaying, NativeMacInjectionTarget> {
public:
    using NativeMacOutputExecutorTemplate::make;

private:
    friend NativeMacOutputExecutorTemplate;
    NativeMacProvidedOutputExecutor() = default;
};

}  // namespace corvaline
