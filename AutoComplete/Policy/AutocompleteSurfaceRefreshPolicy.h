#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// Retry limits and delays for settling surface reads that lag the system's own text changes.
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
    static AutocompleteSurfaceSettlementPolicy premium();

    uint64_t minimumRetryDelayNanoseconds() const { return minimumRetryDelayNanoseconds_; }
    uint64_t viewportFullContextRecoveryQuietPeriodNanoseconds() const {
        return viewportFullContextRecoveryQuietPeriodNanoseconds_;
    }
    int64_t firstSurfaceAcquisitionRetryLimit() const { return firstSurfaceAcquisitionRetryLimit_; }
    int64_t textMutationLaggingReadRetryLimit() const { return textMutationLaggingReadRetryLimit_; }
    int64_t missingTextMutationReadRecoveryRetryLimit() const { return missingTextMutationReadRecoveryRetryLimit_; }
    int64_t placementReadinessRetryLimit() const { return placementReadinessRetryLimit_; }
    int64_t geometryStabilityRetryLimit() const { return geometryStabilityRetryLimit_; }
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

// The session's memory of its own text mutations and of pending placement and geometry checks,
// stored by value in the session. Its limits are fixed when it is built; its pending state lives
// until the read it waits for arrives or the session forgets it.
struct AutocompleteSurfaceRefreshCoordinator {
    enum class TextMutationReason {
        insertion,
        backwardDeletion,
        acceptedTab,
    };

    struct PendingTextMutation {
        std::string surfaceID;
        TextMutationReason reason = TextMutationReason::insertion;
        // Absent when it cannot be known.
        std::optional<std::string> expectedDraftAfterMutation{};
        // Drafts that, when read, show the mutation has not landed yet.
        std::set<AutocompleteUTF8Text::Key> staleDrafts{};
        // A read strictly between an old draft and the expected one also counts as stale.
        bool partialExpectedDraftsAreStale = false;
        int64_t remainingLaggingReadRetries = 0;
        int64_t remainingMissingReadRecoveryRetries = 0;

        bool operator==(const PendingTextMutation&) const = default;
    };

    struct ResolvedTextMutationEvidence {
        TextMutationReason reason = TextMutationReason::insertion;
        std::string expectedDraftAfterMutation;
        std::set<AutocompleteUTF8Text::Key> staleDrafts{};
        int64_t remainingConfirmationRetries = 0;

        bool operator==(const ResolvedTextMutationEvidence&) const = default;
    };

    struct PendingPlacementReadiness {
        std::string surfaceID;
        std::string draft;
        int64_t remainingLaggingReadRetries = 0;

        bool operator==(const PendingPlacementReadiness&) const = default;
    };

    struct PendingGeometry {
        std::string surfaceID;
        std::string draft;
        // The last read awaiting confirmation.
        SuggestionSurfaceState candidate;
        int64_t remainingRetries = 0;

        bool operator==(const PendingGeometry&) const = default;
    };

    static constexpr int64_t defaultStaleDraftHistoryLimitPerSurface = 12;
    static constexpr int64_t defaultStaleDraftHistorySurfaceLimit = 3;

    // The limits of the policy (each at least 0) and the two history limits, nothing pending.
    explicit AutocompleteSurfaceRefreshCoordinator(const AutocompleteSurfaceSettlementPolicy& policy);

    int64_t textMutationLaggingReadRetryLimit;
    int64_t missingTextMutationReadRecoveryRetryLimit;
    int64_t placementLaggingReadRetryLimit;
    int64_t geometryStabilityRetryLimit;
    int64_t staleDraftHistoryLimitPerSurface;
    int64_t staleDraftHistorySurfaceLimit;
    int64_t postResolutionStaleReadRetryLimit;
    std::optional<PendingTextMutation> pendingTextMutation;
    std::map<std::string, ResolvedTextMutationEvidence> resolvedTextMutationEvidenceBySurfaceID;
    std::optional<PendingPlacementReadiness> pendingPlacementReadiness;
    std::optional<PendingGeometry> pendingGeometry;

    // Forgets every pending check and all resolved evidence; the limits stay.
    void resetPendingState();
    // Forgets the placement and geometry checks; the text-mutation state stays.
    void forgetDisplaySettlement();

    bool operator==(const AutocompleteSurfaceRefreshCoordinator&) const = default;
};

}  // namespace corvaline
