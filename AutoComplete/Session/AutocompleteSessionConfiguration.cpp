#include "AutoComplete/Session/AutocompleteSessionConfiguration.h"

#include <algorithm>

namespace corvaline {

AutocompleteSessionConfiguration::AutocompleteSessionConfiguration(
    int64_t maxChunkTokens, int64_t maxVisibleAcceptanceUnits,
    std::optional<AutocompleteGenerationPolicy> defaultGenerationPolicy)
    : defaultGenerationPolicy_(defaultGenerationPolicy ? *defaultGenerationPolicy
                                                       : AutocompleteGenerationPolicy::withMaxChunkTokens(maxChunkTokens)),
      maxVisibleAcceptanceUnits_(std::max<int64_t>(1, maxVisibleAcceptanceUnits)),
      surfaceSettlementPolicy_(AutocompleteSurfaceSettlementPolicy::premium()) {}

AutocompleteGenerationPolicy AutocompleteSessionConfiguration::defaultGenerationPolicy(int64_t maxChunkTokens) {
    return AutocompleteGenerationPolicy::withMaxChunkTokens(maxChunkTokens);
}

}  // namespace corvaline
