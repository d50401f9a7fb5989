#pragma once

#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// What a surface adapter read from an app in product terms, with the engine's view of the same
// text field.
template <class ProductContract>
struct SurfaceContracts {
    ProductContract product;
    SuggestionSurfaceState suggestionSurface;
    bool operator==(const SurfaceContracts&) const = default;
};

}  // namespace corvaline
