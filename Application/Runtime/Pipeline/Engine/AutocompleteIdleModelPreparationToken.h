#pragma once

#include <cstdint>
#include <string>

namespace corvaline {

// One idle model warm-up for a focused surface: the routing identifier of the refresh that proved
// the focus (a UUID string), and the model executor's interactive-input cancellation generation
// when that refresh was made.
struct AutocompleteIdleModelPreparationToken {
    std::string focusRoutingIdentifier;
    uint64_t interactiveCancellationGeneration = 0;

    bool operator==(const AutocompleteIdleModelPreparationToken&) const = default;
};

}  // namespace corvaline
