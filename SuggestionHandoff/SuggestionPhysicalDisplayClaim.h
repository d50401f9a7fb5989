#pragma once

#include <cstdint>
#include <optional>

#include "SuggestionHandoff/SuggestionAcceptanceToken.h"

namespace corvaline {

// Taken from the Tab capture gate before what is physically on screen changes;
// the gate refuses a change whose claim is no longer current.
struct SuggestionPhysicalDisplayClaim {
    uint64_t generation = 0;
    uint64_t acceptanceEpoch = 0;
    std::optional<int32_t> targetProcessIdentifier;
    // The token of the suggestion physically visible when the claim was taken.
    std::optional<SuggestionAcceptanceToken> visibleAcceptanceToken;

    // Generation 0, epoch 0, no process and no token: for the onboarding demo and
    // executor self-checks, where no Tab capture gate takes part. Product
    // runtimes always take their claim from the gate.
    static SuggestionPhysicalDisplayClaim unrestricted();

    bool operator==(const SuggestionPhysicalDisplayClaim&) const = default;
};

}  // namespace corvaline
