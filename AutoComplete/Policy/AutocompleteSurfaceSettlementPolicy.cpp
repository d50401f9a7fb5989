#include "AutoComplete/Policy/AutocompleteSurfaceSettlementPolicy.h"

#include <algorithm>

namespace corvaline {

AutocompleteSurfaceSettlementPolicy::AutocompleteSurfaceSettlementPolicy(
    uint64_t minimumRetryDelayNanoseconds, uint64_t viewportFullContextRecoveryQuietPeriodNanoseconds,
    int64_t firstSurfaceAcquisitionRetryLimit, int64_t textMutationLaggingReadRetryLimit,
    int64_t missingTextMutationReadRecoveryRetryLimit, int64_t placementReadinessRetryLimit,
    int64_t geometryStabilityRetryLimit, int64_t postResolutionStaleReadRetryLimit)
    : minimumRetryDelayNanoseconds_(minimumRetryDelayNanoseconds),
      viewportFullContextRecoveryQuietPeriodNanoseconds_(viewportFullContextRecoveryQuietPeriodNanoseconds),
      firstSurfaceAcquisitionRetryLimit_(std::max<int64_t>(0, firstSurfaceAcquisitionRetryLimit)),
      textMutationLaggingReadRetryLimit_(std::max<int64_t>(0, textMutationLaggingReadRetryLimit)),
      missingTextMutationReadRecoveryRetryLimit_(std::max<int64_t>(0, missingTextMutationReadRecoveryRetryLimit)),
      placementReadinessRetryLimit_(std::max<int64_t>(0, placementReadinessRetryLimit)),
      geometryStabilityRetryLimit_(std::max<int64_t>(0, geometryStabilityRetryLimit)),
      postResolutionStaleReadRetryLimit_(std::max<int64_t>(0, postResolutionStaleReadRetryLimit)) {}

const AutocompleteSurfaceSettlementPolicy& AutocompleteSurfaceSettlementPolicy::premium() {
    static const AutocompleteSurfaceSettlementPolicy policy(35'000'000, 180'000'000, 3, 12, 8, 24, 4, 4);
    return policy;
}

}  // namespace corvaline
