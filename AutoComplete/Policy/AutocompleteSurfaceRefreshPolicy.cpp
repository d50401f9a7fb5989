#include "AutoComplete/Policy/AutocompleteSurfaceRefreshPolicy.h"

#include <algorithm>

namespace corvaline {

namespace {

int64_t atLeastZero(int64_t value) {
    return std::max<int64_t>(0, value);
}

}  // namespace

AutocompleteSurfaceSettlementPolicy::AutocompleteSurfaceSettlementPolicy(
    uint64_t minimumRetryDelayNanoseconds, uint64_t viewportFullContextRecoveryQuietPeriodNanoseconds,
    int64_t firstSurfaceAcquisitionRetryLimit, int64_t textMutationLaggingReadRetryLimit,
    int64_t missingTextMutationReadRecoveryRetryLimit, int64_t placementReadinessRetryLimit,
    int64_t geometryStabilityRetryLimit, int64_t postResolutionStaleReadRetryLimit)
    : minimumRetryDelayNanoseconds_(minimumRetryDelayNanoseconds),
      viewportFullContextRecoveryQuietPeriodNanoseconds_(viewportFullContextRecoveryQuietPeriodNanoseconds),
      firstSurfaceAcquisitionRetryLimit_(atLeastZero(firstSurfaceAcquisitionRetryLimit)),
      textMutationLaggingReadRetryLimit_(atLeastZero(textMutationLaggingReadRetryLimit)),
      missingTextMutationReadRecoveryRetryLimit_(atLeastZero(missingTextMutationReadRecoveryRetryLimit)),
      placementReadinessRetryLimit_(atLeastZero(placementReadinessRetryLimit)),
      geometryStabilityRetryLimit_(atLeastZero(geometryStabilityRetryLimit)),
      postResolutionStaleReadRetryLimit_(atLeastZero(postResolutionStaleReadRetryLimit)) {}

AutocompleteSurfaceSettlementPolicy AutocompleteSurfaceSettlementPolicy::premium() {
    return AutocompleteSurfaceSettlementPolicy(35'000'000, 180'000'000, 3, 12, 8, 24, 4, 4);
}

AutocompleteSurfaceRefreshCoordinator::AutocompleteSurfaceRefreshCoordinator(
    const AutocompleteSurfaceSettlementPolicy& policy)
    : textMutationLaggingReadRetryLimit(atLeastZero(policy.textMutationLaggingReadRetryLimit())),
      missingTextMutationReadRecoveryRetryLimit(atLeastZero(policy.missingTextMutationReadRecoveryRetryLimit())),
      placementLaggingReadRetryLimit(atLeastZero(policy.placementReadinessRetryLimit())),
      geometryStabilityRetryLimit(atLeastZero(policy.geometryStabilityRetryLimit())),
      staleDraftHistoryLimitPerSurface(defaultStaleDraftHistoryLimitPerSurface),
      staleDraftHistorySurfaceLimit(defaultStaleDraftHistorySurfaceLimit),
      postResolutionStaleReadRetryLimit(atLeastZero(policy.postResolutionStaleReadRetryLimit())) {}

void AutocompleteSurfaceRefreshCoordinator::resetPendingState() {
    pendingTextMutation.reset();
    resolvedTextMutationEvidenceBySurfaceID.clear();
    pendingPlacementReadiness.reset();
    pendingGeometry.reset();
}

void AutocompleteSurfaceRefreshCoordinator::forgetDisplaySettlement() {
    pendingPlacementReadiness.reset();
    pendingGeometry.reset();
}

}  // namespace corvaline
