#pragma once

#include <cstdint>

namespace corvaline {

// Retry limits and delays for settling surface reads that lag the system's own text changes. The
// limits feed the session's refresh coordinator; the delays and the first-acquisition limit are
// the runtime's, which does all the waiting.
class AutocompleteSurfaceSettlementPolicy {
public:
    // The delays are stored as given, every limit at least 0.
    AutocompleteSurfaceSettlementPolicy(uint64_t minimumRetryDelayNanoseconds,
                                        uint64_t viewportFullContextRecoveryQuietPeriodNanoseconds,
                                        int64_t firstSurfaceAcquisitionRetryLimit,
                                        int64_t textMutationLaggingReadRetryLimit,
                                        int64_t missingTextMutationReadRecoveryRetryLimit,
                                        int64_t placementReadinessRetryLimit, int64_t geometryStabilityRetryLimit,
                                        int64_t postResolutionStaleReadRetryLimit);

    // The standard policy every session uses: 35 ms, 180 ms, 3, 12, 8, 24, 4, 4.
    static const AutocompleteSurfaceSettlementPolicy& premium();

    // Floor of the runtime's refresh delay.
    uint64_t minimumRetryDelayNanoseconds() const { return minimumRetryDelayNanoseconds_; }
    // Quiet period before a viewport full-context recovery.
    uint64_t viewportFullContextRecoveryQuietPeriodNanoseconds() const {
        return viewportFullContextRecoveryQuietPeriodNanoseconds_;
    }
    // Least number of retries while the first surface of a field is acquired.
    int64_t firstSurfaceAcquisitionRetryLimit() const { return firstSurfaceAcquisitionRetryLimit_; }
    // Retries for reads still showing the draft from before the system's own mutation.
    int64_t textMutationLaggingReadRetryLimit() const { return textMutationLaggingReadRetryLimit_; }
    // Further retries for missing reads while a mutation is pending, once the lagging budget is spent.
    int64_t missingTextMutationReadRecoveryRetryLimit() const { return missingTextMutationReadRecoveryRetryLimit_; }
    // Retries while the placement is temporarily unavailable.
    int64_t placementReadinessRetryLimit() const { return placementReadinessRetryLimit_; }
    // Confirmation reads after the placement moved.
    int64_t geometryStabilityRetryLimit() const { return geometryStabilityRetryLimit_; }
    // Retries for a stale read after the mutation was already seen resolved.
    int64_t postResolutionStaleReadRetryLimit() const { return postResolutionStaleReadRetryLimit_; }

    bool operator==(const AutocompleteSurfaceSettlementPolicy&) const = default;

private:
    uint64_t minimumRetryDelayNanoseconds_;
    uint64_t viewportFullContextRecoveryQuietPeriodNanoseconds_;
    int64_t firstSurfaceAcquisitionRetryLimit_;
    int64_t textMutationLaggingReadRetryLimit_;
    int64_t missingTextMutationReadRecoveryRetryLimit_;
    int64_t placementReadinessRetryLimit_;
    int64_t geometryStabilityRetryLimit_;
    int64_t postResolutionStaleReadRetryLimit_;
};

}  // namespace corvaline
