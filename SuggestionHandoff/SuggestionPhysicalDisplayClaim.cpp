#include "SuggestionHandoff/SuggestionPhysicalDisplayClaim.h"

namespace corvaline {

SuggestionPhysicalDisplayClaim SuggestionPhysicalDisplayClaim::unrestricted() {
    return SuggestionPhysicalDisplayClaim{
        .generation = 0,
        .acceptanceEpoch = 0,
        .targetProcessIdentifier = std::nullopt,
        .visibleAcceptanceToken = std::nullopt,
    };
}

}  // namespace corvaline
