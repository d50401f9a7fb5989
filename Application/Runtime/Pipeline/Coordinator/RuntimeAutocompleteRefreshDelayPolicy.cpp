#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshDelayPolicy.h"

#include <limits>

namespace corvaline {

namespace {

uint64_t saturatingProduct(uint64_t factor, uint64_t value) {
    if (value > std::numeric_limits<uint64_t>::max() / factor) return std::numeric_limits<uint64_t>::max();
    return factor * value;
}

}  // namespace

uint64_t RuntimeAutocompleteRefreshDelayPolicy::displaySettlementDelay(int64_t attempt,
                                                                       AutocompleteSurfaceRefreshRetryTiming timing,
                                                                       uint64_t defaultDelayNanoseconds) {
    if (timing == AutocompleteSurfaceRefreshRetryTiming::typingFlow) return 0;
    if (attempt >= 1 && attempt <= 4) return defaultDelayNanoseconds;
    if (attempt >= 5 && attempt <= 12) return saturatingProduct(3, defaultDelayNanoseconds);
    return saturatingProduct(6, defaultDelayNanoseconds);
}

}  // namespace corvaline
