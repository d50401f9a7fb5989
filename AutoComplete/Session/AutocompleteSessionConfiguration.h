#pragma once

#include <cstdint>
#include <optional>

#include "AutoComplete/Policy/AutocompleteSurfaceRefreshPolicy.h"
#include "AutoComplete/Session/AutocompleteModelRequest.h"

namespace corvaline {

// Fixed for the life of a session. Product runtimes use 5 tokens and 4 units, the onboarding
// demo 8 tokens and 4 units.
class AutocompleteSessionConfiguration {
public:
    // A given policy is kept exactly as given, whatever its token count; without one the policy is
    // built with at least one token. At least one visible unit; always the standard settlement.
    AutocompleteSessionConfiguration(int64_t maxChunkTokens, int64_t maxVisibleAcceptanceUnits,
                                     std::optional<AutocompleteGenerationPolicy> defaultGenerationPolicy = std::nullopt);

    // At least one token, deterministic argmax.
    static AutocompleteGenerationPolicy defaultGenerationPolicy(int64_t maxChunkTokens);

    const AutocompleteGenerationPolicy& defaultGenerationPolicy() const { return defaultGenerationPolicy_; }
    int64_t maxVisibleAcceptanceUnits() const { return maxVisibleAcceptanceUnits_; }
    const AutocompleteSurfaceSettlementPolicy& surfaceSettlementPolicy() const { return surfaceSettlementPolicy_; }

    bool operator==(const AutocompleteSessionConfiguration&) const = default;

private:
    AutocompleteGenerationPolicy defaultGenerationPolicy_;
    int64_t maxVisibleAcceptanceUnits_;
    AutocompleteSurfaceSettlementPolicy surfaceSettlementPolicy_;
};

}  // namespace corvaline
