#pragma once

#include <cstdint>

#include "AutoComplete/Session/AutocompleteSurfaceRefreshCommand.h"

namespace corvaline {

// How long the refreshes of one placement or geometry settlement episode wait: the default delay
// for the first four attempts, three times it up to the twelfth, six times it after; nothing in
// typing flow. A product past the 64-bit range waits the largest delay there is.
struct RuntimeAutocompleteRefreshDelayPolicy {
    static uint64_t displaySettlementDelay(int64_t attempt, AutocompleteSurfaceRefreshRetryTiming timing,
                                           uint64_t defaultDelayNanoseconds);
};

}  // namespace corvaline
