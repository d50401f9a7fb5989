#pragma once

#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// What an output executor types into: the field as it read at the moment of the call, and the
// surface state that read proved.
struct SurfaceInjectionTarget {
    SuggestionSurfaceState surface;
    AXUIElement element;
    bool operator==(const SurfaceInjectionTarget&) const = default;
};

}  // namespace corvaline
