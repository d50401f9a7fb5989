#pragma once

// The coordinator's records of scheduled, held-back and settling refreshes, and of the recovery
// and revalidation work it keeps per app.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Application/Runtime/Pipeline/Coordinator/HostTextMutationRetryReason.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshPriority.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshPurpose.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshReadIntent.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefresh.h"
#include "Application/Runtime/Pipeline/Engine/WritingProjectionLeaseRevalidationRequirement.h"
#include "AutoComplete/Session/AutocompleteFullContextRecoveryObligation.h"
#include "AutoComplete/Session/AutocompleteSurfaceRefreshCommand.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

// Progress of the retries after reads that typing overtook.
struct RuntimeHostTextMutationReadRetryState {
    // The host text-mutation generation whose overtaking caused the retry.
    uint64_t capturedGeneration = 0;
    // 1 for the first retry.
    int64_t attempt = 0;

    bool operator==(const RuntimeHostTextMutationReadRetryState&) const = default;
};

// What a later commit needs to retry the run that read what it commits.
struct HostTextMutationCommitRetryContext {
    std::optional<RuntimeHostTextMutationReadRetryState> currentRetryState;
    HostTextMutationRetryReason reason = HostTextMutationRetryReason::hostCommit;
    RuntimeAutocompleteRefreshPurpose purpose;
    RuntimeAutocompleteRefreshReadIntent readIntent = RuntimeAutocompleteRefreshReadIntent::pipelinePreferred;
    int64_t firstSurfaceAcquisitionRetryCount = 0;
    std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation;
    std::optional<WritingProjectionLeaseRevalidationRequirement> writingProjectionLeaseRevalidationRequirement;

    bool operator==(const HostTextMutationCommitRetryContext&) const = default;
};

// What a surface-proof re-read does about the refresh it finds pending.
struct SurfaceProofPendingRefreshDecision {
    enum class Kind { skip,
                      deferAfterPending,
                      preempt };
    Kind kind = Kind::skip;
    std::string reason;

    bool operator==(const SurfaceProofPendingRefreshDecision&) const = default;
};

// A request held back until the executing refresh ahead of it completes; it gets its
// identifier, delay, priority, generation and task when it is scheduled.
struct DeferredRuntimeAutocompleteRefresh {
    int32_t processIdentifier = 0;
    std::string reason;
    RuntimeAutocompleteRefreshPurpose purpose;
    AutocompleteSurfaceRefreshRetryTiming timing = AutocompleteSurfaceRefreshRetryTiming::normal;
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason{};
    RuntimeAutocompleteRefreshReadIntent readIntent = RuntimeAutocompleteRefreshReadIntent::pipelinePreferred;
    int64_t firstSurfaceAcquisitionRetryCount = 0;
    std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState{};
    std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation{};
    std::optional<WritingProjectionLeaseRevalidationRequirement> writingProjectionLeaseRevalidationRequirement{};

    bool operator==(const DeferredRuntimeAutocompleteRefresh&) const = default;
};

// The one scheduled or executing refresh of an app.
struct PendingRuntimeAutocompleteRefresh {
    uint64_t id = 0;
    int32_t processIdentifier = 0;
    std::string reason;
    RuntimeAutocompleteRefreshPurpose purpose;
    AutocompleteSurfaceRefreshRetryTiming timing = AutocompleteSurfaceRefreshRetryTiming::normal;
    uint64_t delayNanoseconds = 0;
    RuntimeAutocompleteRefreshPriority priority = RuntimeAutocompleteRefreshPriority::retry;
    // The coordinator's refresh generation when it was scheduled.
    uint64_t generation = 0;
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason;
    RuntimeAutocompleteRefreshReadIntent readIntent = RuntimeAutocompleteRefreshReadIntent::pipelinePreferred;
    int64_t firstSurfaceAcquisitionRetryCount = 0;
    std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState;
    std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation;
    std::optional<WritingProjectionLeaseRevalidationRequirement> writingProjectionLeaseRevalidationRequirement;
    // Waits, then runs the refresh; never fails.
    std::optional<Task<void>> task;
    bool isExecuting = false;
    std::optional<DeferredRuntimeAutocompleteRefresh> deferredRefresh;
};

enum class DisplaySettlementRetryKind {
    placement,
    geometry,
};

std::string_view name(DisplaySettlementRetryKind kind);

// The current placement or geometry settlement episode.
struct DisplaySettlementRetryState {
    int32_t processIdentifier = 0;
    DisplaySettlementRetryKind kind = DisplaySettlementRetryKind::placement;
    // 1 for the first refresh of an episode.
    int64_t attempt = 1;

    bool operator==(const DisplaySettlementRetryState&) const = default;
};

// A full-context recovery waiting for viewport changes to go quiet.
struct PendingViewportFullContextRecovery {
    AutocompleteFullContextRecoveryObligation obligation;
    int32_t processIdentifier = 0;
    std::optional<Task<void>> task;
};

// A stable writing projection that must be revalidated by a full-context read.
struct PendingWritingProjectionLeaseRevalidation {
    WritingProjectionLeaseRevalidationRequirement requirement;
    int32_t processIdentifier = 0;
    // Outlives the refreshes that carry the revalidation.
    int64_t firstSurfaceAcquisitionRetryCount = 0;
};

// A revalidation waiting for the runtime to serve a process again.
struct PendingWritingProjectionLeaseActiveProcessRecheck {
    WritingProjectionLeaseRevalidationRequirement requirement;
    int64_t firstSurfaceAcquisitionRetryCount = 0;
    std::optional<Task<void>> task;
};

}  // namespace corvaline
