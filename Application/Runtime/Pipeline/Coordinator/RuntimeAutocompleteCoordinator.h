#pragma once

// The one object per supported app that decides when and how the app's focused text field is
// read again, and that hands what it read to the app's autocomplete engine. It keeps at most one
// pending refresh, merges or replaces requests against it, and fences every read against the
// host's text-mutation capture fence.
//
// The root is the app's root accessibility element, which the coordinator never reads: it only
// obtains it from the runtime that owns it (RuntimeAutocompleteCoordinatorOwner) and passes it to
// the readers. The app (RuntimeApp) turns a full
// read into the writing contract; the engine is the app's autocomplete pipeline behind
// RuntimeAutocompleteEngine, asked for its read state, its surface-read decisions and every change
// of the session. What the readers bring back is the app's product
// read behind its interface, so one coordinator serves every app. Its scheduling lives in
// RuntimeAutocompleteCoordinator.cpp, its refresh runs in RuntimeAutocompleteCoordinator+*.cpp, one
// source per read plan.
//
// Main thread only, without a lock: its owner and app are asked on the main thread, and every
// task it starts holds it weakly and re-checks what it relies on after each suspension.
// Destroying it cancels nothing; its tasks find it gone and end. Create it with make().

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Accessibility/AXUIElement.h"
#include "Application/Runtime/Pipeline/Coordinator/AcceptedSurfaceReadPlan.h"
#include "Application/Runtime/Pipeline/Coordinator/HostTextMutationRetryReason.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinatorOwner.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteEngine.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshDelayPolicy.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshPriority.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshPurpose.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshReadIntent.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshRecords.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeHostTextMutationReadFence.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceContractsReadResult.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefresh.h"
#include "Application/Runtime/Pipeline/Coordinator/SurfaceOnlyFullContextEscalationContext.h"
#include "AutoComplete/Policy/AutocompleteSurfaceSettlementPolicy.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"
#include "Platform/Core/Generation.h"

namespace corvaline {

class RuntimeApp;

class RuntimeAutocompleteCoordinator final : public std::enable_shared_from_this<RuntimeAutocompleteCoordinator> {
public:
    using Contracts = RuntimeSurfaceContracts;
    using ContractsReadResult = RuntimeSurfaceContractsReadResult;
    using Fields = std::map<std::string, std::string>;

    using PretypingWritingContextValidation = std::pair<int32_t, std::function<bool()>>;

    // One argument per stored field; the last two are requests that the standard settlement
    // policy's floors may raise.
    struct Arguments {
        // The app whose surface is read and whose product makes the writing contract of a full
        // read, asked directly while the runtime it serves lives: once that is gone, reads are
        // unavailable and no host observation is current.
        std::shared_ptr<RuntimeApp> app;
        std::weak_ptr<RuntimeAutocompleteCoordinatorOwner> runtime;
        std::shared_ptr<RuntimeAutocompleteEngine> engine;
        std::string diagnosticNamespace;
        std::optional<std::string> appBundleId;
        uint64_t defaultRefreshDelayNanoseconds = 0;
        int64_t firstSurfaceAcquisitionRetryLimit = 0;
    };

    // Builds the coordinator and installs its lease-expiration handler with the engine.
    static std::shared_ptr<RuntimeAutocompleteCoordinator> make(Arguments arguments);

private:
    struct Private {};

public:
    RuntimeAutocompleteCoordinator(Private, Arguments arguments);
    RuntimeAutocompleteCoordinator(const RuntimeAutocompleteCoordinator&) = delete;
    RuntimeAutocompleteCoordinator& operator=(const RuntimeAutocompleteCoordinator&) = delete;

    static const AutocompleteSurfaceSettlementPolicy& settlementPolicy();

    // ---------------------------------------------------------------------------------------------
    // Fixed at construction.

    const std::shared_ptr<RuntimeApp>& app() const { return app_; }
    const std::shared_ptr<RuntimeAutocompleteEngine>& engine() const { return engine_; }
    const std::string& diagnosticNamespace() const { return diagnosticNamespace_; }
    const std::optional<std::string>& appBundleId() const { return appBundleId_; }
    uint64_t defaultRefreshDelayNanoseconds() const { return defaultRefreshDelayNanoseconds_; }
    int64_t firstSurfaceAcquisitionRetryLimit() const { return firstSurfaceAcquisitionRetryLimit_; }
    uint64_t viewportFullContextRecoveryQuietPeriodNanoseconds() const {
        return viewportFullContextRecoveryQuietPeriodNanoseconds_;
    }

    // The app's bundle identifier while the runtime it serves lives.
    std::optional<std::string> currentAppBundleId() const { return runtime_.expired() ? std::nullopt : appBundleId_; }

    // ---------------------------------------------------------------------------------------------
    // Refresh state.

    const std::optional<PendingRuntimeAutocompleteRefresh>& pendingRefresh() const { return pendingRefresh_; }
    uint64_t refreshGeneration() const { return refreshGeneration_; }
    uint64_t nextPendingRefreshId() const { return nextPendingRefreshId_; }
    const std::optional<DisplaySettlementRetryState>& displaySettlementRetryState() const {
        return displaySettlementRetryState_;
    }
    const std::optional<PendingViewportFullContextRecovery>& pendingViewportFullContextRecovery() const {
        return pendingViewportFullContextRecovery_;
    }
    const std::optional<PendingWritingProjectionLeaseRevalidation>& pendingWritingProjectionLeaseRevalidation() const {
        return pendingWritingProjectionLeaseRevalidation_;
    }

    // ---------------------------------------------------------------------------------------------
    // Scheduling and coalescing (RuntimeAutocompleteCoordinator.cpp).

    using RefreshRequest = DeferredRuntimeAutocompleteRefresh;
    using ShouldContinue = std::function<bool()>;

    // Drops, holds back, merges into the pending refresh or replaces it. The runtime's own
    // requests name only the process, reason, purpose and timing: the rest keeps its defaults
    // (no surface-proof reason, the pipeline's preferred read, no carried obligations).
    void scheduleRefresh(RefreshRequest request);
    // Drops all pending refresh work and ends the settlement episode.
    void cancelPendingRefresh();

    // Merges two held-back requests.
    RefreshRequest mergeDeferredRefresh(const std::optional<RefreshRequest>& existing, const RefreshRequest& incoming);
    SurfaceProofPendingRefreshDecision surfaceProofPendingRefreshDecision(const PendingRuntimeAutocompleteRefresh& pending,
                                                                          int32_t processIdentifier,
                                                                          RuntimeSurfaceProofRefreshReason reason) const;
    // Holds a surface-proof re-read back behind the pending refresh the decision was made for.
    void deferSurfaceProofRefreshAfterPending(uint64_t pendingRefreshId, int32_t processIdentifier,
                                              RuntimeSurfaceProofRefreshReason reason, const std::string& deferReason);

    // ---------------------------------------------------------------------------------------------
    // First-surface acquisition (RuntimeAutocompleteCoordinator.cpp).

    int64_t effectiveFirstSurfaceAcquisitionRetryCount(
        int64_t requestedCount, const std::optional<WritingProjectionLeaseRevalidationRequirement>& requestRequirement,
        const std::optional<WritingProjectionLeaseRevalidationRequirement>& effectiveRequirement,
        int32_t processIdentifier) const;
    int64_t preserveFirstSurfaceAcquisitionRetryProgress(
        int64_t count, const std::optional<WritingProjectionLeaseRevalidationRequirement>& requirement,
        int32_t processIdentifier);
    bool shouldRetryFirstSurfaceAcquisition(const std::optional<SuggestionSurfaceState>& previousSurface,
                                            AutocompleteReadScope readScope, const RuntimeAutocompleteRefreshPurpose& purpose,
                                            int64_t retryCount) const;
    bool firstSurfaceAcquisitionRetryIsExhausted(const std::optional<SuggestionSurfaceState>& previousSurface,
                                                 AutocompleteReadScope readScope, int64_t retryCount) const;
    bool shouldDeferUntilExecutingFirstSurfaceAcquisitionCompletes(const PendingRuntimeAutocompleteRefresh& pending,
                                                                   int32_t processIdentifier,
                                                                   const RuntimeAutocompleteRefreshPurpose& purpose) const;
    bool shouldDeferModelBearingFirstSurfaceAcquisition(const std::optional<SuggestionSurfaceState>& previousSurface,
                                                        const RuntimeAutocompleteRefreshPurpose& purpose) const;

    // ---------------------------------------------------------------------------------------------
    // The refresh run and its fenced reads (RuntimeAutocompleteCoordinator+Refresh.cpp).

    // True when the run handed a read to the pipeline and the pipeline applied it.
    Async<bool> refresh(int32_t processIdentifier, std::string reason, RuntimeAutocompleteRefreshPurpose purpose,
                        int64_t firstSurfaceAcquisitionRetryCount,
                        std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
                        RuntimeAutocompleteRefreshReadIntent readIntent, bool allowsSurfaceOnlyFullContextEscalation,
                        std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState,
                        std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation,
                        std::optional<WritingProjectionLeaseRevalidationRequirement> writingProjectionLeaseRevalidationRequirement,
                        ShouldContinue shouldContinue);
    // A full-context run as its steps carry it: the values it was asked with, made effective.
    struct FullContextRefreshRun {
        int32_t processIdentifier = 0;
        std::string reason;
        // What a retry of the run carries; `reason` is the retry's own.
        HostTextMutationCommitRetryContext carried;
        std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason;
        std::optional<SuggestionSurfaceState> previousSurface;
        AutocompleteReadScope scope = AutocompleteReadScope::fullContext;

        HostTextMutationCommitRetryContext retryContext(HostTextMutationRetryReason retryReason) const;
    };
    // The run's steps after a read of the contracts: none read (retry the first acquisition, fail
    // the lease closed, or let the pipeline decide), or the contracts planned and handed on.
    Async<void> handleFullContextContractsMissing(const FullContextRefreshRun& run, bool allowsFirstSurfaceAcquisitionRetry,
                                                  const std::optional<RuntimeHostTextMutationCommitFence>& commitFence,
                                                  const ShouldContinue& shouldContinue);
    Async<bool> applyFullContextContracts(const FullContextRefreshRun& run, const Contracts& contracts,
                                          const std::optional<RuntimeHostTextMutationCommitFence>& commitFence,
                                          const ShouldContinue& shouldContinue);
    // The app's reads and its host, while the runtime lives.
    bool hostObservationIsCurrent(int32_t processIdentifier) const;
    static Async<ContractsReadResult> runtimeReleasedRead();
    Async<RuntimeHostTextMutationFencedReadResult<ContractsReadResult>> readContracts(std::optional<AXUIElement> root,
                                                                                      uint64_t revisionId,
                                                                                      int32_t processIdentifier,
                                                                                      std::string context);
    RuntimeHostTextMutationFencedReadResult<std::optional<SuggestionSurfaceState>> readSuggestionSurface(
        const std::optional<AXUIElement>& root, uint64_t revisionId, int32_t processIdentifier, std::string_view context);
    // At most three retries per captured typing generation; past that, or without a generation,
    // the lease revalidation the run carries fails closed.
    void scheduleHostTextMutationReadRetryIfNeeded(
        int32_t processIdentifier, std::optional<uint64_t> capturedGeneration,
        const std::optional<RuntimeHostTextMutationReadRetryState>& currentRetryState, HostTextMutationRetryReason reason,
        const RuntimeAutocompleteRefreshPurpose& purpose, std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
        RuntimeAutocompleteRefreshReadIntent readIntent, int64_t firstSurfaceAcquisitionRetryCount,
        const std::optional<AutocompleteFullContextRecoveryObligation>& fullContextRecoveryObligation,
        const std::optional<WritingProjectionLeaseRevalidationRequirement>& writingProjectionLeaseRevalidationRequirement);

    // ---------------------------------------------------------------------------------------------
    // Surface read plans (RuntimeAutocompleteCoordinator+ReadPlan.cpp).

    static AcceptedSurfaceReadDecisionContext fullContractsDecisionContext(std::optional<std::string> clearSurfaceID,
                                                                           std::optional<SuggestionSurfaceState> previousSurface,
                                                                           bool preservesStableWritingProjection);
    static AcceptedSurfaceReadDecisionContext surfaceOnlyDecisionContext(const SuggestionSurfaceState& previousSurface,
                                                                         const std::string& reason,
                                                                         bool preservesStableWritingProjection);
    // Nothing when no longer current or when typing overtook a decision.
    Async<std::optional<AcceptedSurfaceReadPlan>> acceptedSurfaceReadPlan(
        SuggestionSurfaceState surface, AcceptedSurfaceReadDecisionContext decisionContext,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldContinue shouldContinue);
    // The surface-only road: true when the surface is to be applied.
    Async<bool> acceptSurfaceRead(SuggestionSurfaceState surface, int32_t processIdentifier,
                                  AcceptedSurfaceReadDecisionContext decisionContext,
                                  std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
                                  std::optional<SurfaceOnlyFullContextEscalationContext> escalationContext,
                                  std::optional<RuntimeHostTextMutationCommitFence> commitFence,
                                  std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState,
                                  RuntimeAutocompleteRefreshPurpose hostTextMutationCommitRetryPurpose,
                                  std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation,
                                  ShouldContinue shouldContinue);
    // The full contracts road: only `apply` and `applyAndRetry` come back; every other plan is
    // carried out here.
    Async<std::optional<AcceptedSurfaceReadPlan>> acceptedFullContractsSurfaceReadPlan(
        SuggestionSurfaceState surface, int32_t processIdentifier, std::optional<std::string> clearSurfaceID,
        std::optional<SuggestionSurfaceState> previousSurface, bool preservesStableWritingProjection,
        std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence,
        HostTextMutationCommitRetryContext hostTextMutationCommitRetryContext, ShouldContinue shouldContinue);
    // True only for `apply`.
    Async<bool> executeAcceptedSurfaceReadPlan(AcceptedSurfaceReadPlan plan, int32_t processIdentifier,
                                               std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
                                               std::optional<SurfaceOnlyFullContextEscalationContext> escalationContext,
                                               std::optional<RuntimeHostTextMutationCommitFence> commitFence,
                                               std::optional<HostTextMutationCommitRetryContext> hostTextMutationCommitRetryContext,
                                               std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation,
                                               ShouldContinue shouldContinue);
    // The command as given; a missing one becomes a host text-mutation retry.
    std::optional<AutocompleteSurfaceRefreshCommand> committedSurfaceRefreshDecision(
        const std::optional<AutocompleteSurfaceRefreshCommand>& command, int32_t processIdentifier,
        const std::optional<RuntimeHostTextMutationCommitFence>& commitFence, const HostTextMutationCommitRetryContext& retry,
        std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, const ShouldContinue& shouldContinue);
    void scheduleFullContractsSurfaceReadRetryIfNeeded(const AcceptedSurfaceReadPlan& plan, int32_t processIdentifier,
                                                       std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
                                                       const ShouldContinue& shouldContinue);

    // ---------------------------------------------------------------------------------------------
    // The surface-only refresh and the surface for acceptance (RuntimeAutocompleteCoordinator+SurfaceOnlyRead.cpp).

    Async<bool> refreshSurfaceOnly(int32_t processIdentifier, std::optional<AXUIElement> root, uint64_t revisionId,
                                   std::optional<SuggestionSurfaceState> previousSuggestionSurface, std::string reason,
                                   RuntimeAutocompleteRefreshPurpose purpose,
                                   std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
                                   bool allowsFullContextEscalation,
                                   std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState,
                                   std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation,
                                   ShouldContinue shouldContinue);
    // For a buffered Tab repeat: the root comes from the root provider.
    std::optional<SuggestionSurfaceState> suggestionSurfaceForAcceptance(int32_t processIdentifier);
    // For a captured Tab, with the adapter's root.
    std::optional<SuggestionSurfaceState> suggestionSurfaceForAcceptance(int32_t processIdentifier,
                                                                         const std::optional<AXUIElement>& root);
    static bool canUseCurrentSurfaceForAcceptance(const SuggestionSurfaceState& surface);
    // Tells the session the field's text changed between two proofs of one surface.
    static std::optional<SuggestionInteraction> surfaceTextChangeInteraction(const std::optional<SuggestionSurfaceState>& before,
                                                                             const SuggestionSurfaceState& after);

    // ---------------------------------------------------------------------------------------------
    // Re-proving a visible surface (RuntimeAutocompleteCoordinator+VisibleSurfaceProof.cpp).

    // Something other than typing may have moved or changed the focused field: read its surface
    // at once, weigh it against the pending refresh, and let the pipeline judge it in three
    // stages before it becomes the new proof.
    Async<void> refreshVisibleSurfaceProof(int32_t processIdentifier, RuntimeSurfaceProofRefreshReason reason,
                                           ShouldContinue shouldContinue);
    // Its steps: the pending refresh and unsettled typing may hold it back (false); a missing
    // surface is the pipeline's to decide; the text, placement and geometry stages each plan the
    // read (true when all three apply it); then the pipeline takes the surface as the proof.
    Async<bool> beginVisibleSurfaceProofRefresh(int32_t process, RuntimeSurfaceProofRefreshReason reason,
                                                const ShouldContinue& shouldContinue);
    Async<void> handleVisibleSurfaceProofMissing(const SuggestionSurfaceState& previous, int32_t process,
                                                 RuntimeSurfaceProofRefreshReason reason,
                                                 const std::optional<RuntimeHostTextMutationCommitFence>& commitFence,
                                                 const ShouldContinue& shouldContinue);
    Async<bool> judgeVisibleSurfaceProof(const SuggestionSurfaceState& previous, const SuggestionSurfaceState& surface,
                                         int32_t process, RuntimeSurfaceProofRefreshReason reason,
                                         const std::optional<RuntimeHostTextMutationCommitFence>& commitFence,
                                         const ShouldContinue& shouldContinue);
    Async<void> applyVisibleSurfaceProof(const SuggestionSurfaceState& previous, const SuggestionSurfaceState& surface,
                                         int32_t process, RuntimeSurfaceProofRefreshReason reason,
                                         const std::optional<RuntimeHostTextMutationCommitFence>& commitFence,
                                         const ShouldContinue& shouldContinue);
    static SurfaceOnlyFullContextEscalationContext visibleSurfaceProofEscalation(const SuggestionSurfaceState& previous,
                                                                                 RuntimeSurfaceProofRefreshReason reason,
                                                                                 uint64_t generationBeforeDecision);

    // ---------------------------------------------------------------------------------------------
    // Writing-projection lease revalidation (RuntimeAutocompleteCoordinator+LeaseRevalidation.cpp).

    // The pipeline's stable writing projection aged past its lease while work still depended on it.
    void writingProjectionLeaseDidExpire(const WritingProjectionLeaseRevalidationRequirement& requirement);
    // After the adapter handled an input event or a Tab acceptance for the process.
    void resumePendingWritingProjectionLeaseRevalidationIfNeeded(int32_t processIdentifier);
    // Also when a pending refresh finishes.
    void resumePendingWritingProjectionLeaseRevalidationIfNeeded();
    std::optional<WritingProjectionLeaseRevalidationRequirement> effectiveWritingProjectionLeaseRevalidationRequirement(
        const std::optional<WritingProjectionLeaseRevalidationRequirement>& explicitRequirement, int32_t processIdentifier,
        AutocompleteReadScope readScope) const;
    bool deferredWritingProjectionLeaseWorkIsCurrent(const RefreshRequest& deferred) const;
    // A refresh that carries the requirement cannot complete: reset the runtime for its surface
    // rather than keep a suggestion on an unproven projection.
    void failClosedWritingProjectionLeaseRevalidation(
        int32_t processIdentifier, const std::optional<WritingProjectionLeaseRevalidationRequirement>& requirement,
        std::string_view failure, std::string_view runtimeResetReason);
    bool hasWritingProjectionLeaseHostObservationRecheck() const {
        return writingProjectionLeaseHostObservationRecheckTask_.has_value();
    }
    const std::optional<PendingWritingProjectionLeaseActiveProcessRecheck>& writingProjectionLeaseActiveProcessRecheck() const {
        return writingProjectionLeaseActiveProcessRecheck_;
    }

    // ---------------------------------------------------------------------------------------------
    // Full-context recovery and escalation (RuntimeAutocompleteCoordinator+FullContextRecovery.cpp).

    // A surface-only read found no surface: read the full contracts once and apply them.
    Async<SurfaceOnlyContractRecoveryResult> recoverSurfaceOnlyWithContracts(
        int32_t processIdentifier, std::optional<AXUIElement> root, uint64_t revisionId, SuggestionSurfaceState previousSuggestionSurface,
        RuntimeAutocompleteRefreshPurpose purpose, std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
        std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState,
        std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation, ShouldContinue shouldContinue);
    // After a surface-only apply: a full-context read when the surface now held does not prove
    // that the reused context is still right.
    Async<void> requestSurfaceOnlyFullContextEscalationIfNeeded(SuggestionSurfaceState after,
                                                                SurfaceOnlyFullContextEscalationContext context,
                                                                int32_t processIdentifier,
                                                                std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
                                                                ShouldContinue shouldContinue);
    SurfaceOnlyFullContextEscalationDecision surfaceOnlyFullContextEscalationDecision(
        const SuggestionSurfaceState& after, const std::optional<SuggestionSurfaceState>& previous,
        const RuntimeAutocompleteRefreshPurpose& originalPurpose, uint64_t fullContextReadRequestGenerationBeforeApply,
        bool allowsEscalation, const ShouldContinue& shouldContinue) const;
    bool shouldRequestFullContextForValidSurfaceOnlyRead(const RuntimeAutocompleteRefreshPurpose& originalPurpose,
                                                         uint64_t fullContextReadRequestGenerationBeforeApply,
                                                         const std::optional<SuggestionSurfaceState>& previous,
                                                         const SuggestionSurfaceState& surface) const;
    // Scrolling: the recovery waits for the view to be still for the quiet period.
    void scheduleViewportFullContextRecovery(const AutocompleteFullContextRecoveryObligation& obligation,
                                             int32_t processIdentifier, std::string reason,
                                             RuntimeAutocompleteRefreshPurpose purpose,
                                             std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason);
    void cancelPendingViewportFullContextRecovery();
    // A surface read plan held the current display while the session owes a full-context read.
    void scheduleTerminalFullContextRecoveryIfNeeded(const std::optional<AutocompleteFullContextRecoveryObligation>& supplied,
                                                     int32_t processIdentifier,
                                                     std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
                                                     const SurfaceReadPlanDiagnostic& diagnostic);

    // ---------------------------------------------------------------------------------------------
    // The pretyping writing context (RuntimeAutocompleteCoordinator.cpp).

    // Reads the new writing context at once; `validateBeforeApply` then gates every apply for the
    // process until it is cleared or replaced. True when the refresh applied.
    Async<bool> refreshPretypingWritingContext(int32_t processIdentifier, std::string reason,
                                               std::function<bool()> validateBeforeApply, ShouldContinue shouldContinue);
    bool validatePretypingWritingContextBeforeApply(int32_t processIdentifier, std::string_view reason) const;
    void clearPretypingWritingContextValidation(int32_t processIdentifier);
    std::optional<int32_t> pretypingWritingContextValidationProcess() const {
        return pretypingWritingContextValidation_ ? std::optional<int32_t>(pretypingWritingContextValidation_->first)
                                                  : std::nullopt;
    }

    // ---------------------------------------------------------------------------------------------
    // Diagnostics: the event names of the two roads. Neither the events nor their fields reach a
    // log or a sink; should fields ever be recorded, user text goes in as its length only.

    std::string refreshEventName(std::string_view suffix) const { return eventName("Refresh", suffix); }
    std::string surfaceProofRefreshEventName(std::string_view suffix) const {
        return eventName("SurfaceProofRefresh", suffix);
    }
    void record(std::string_view suffix) const { (void)suffix; }
    void recordSurfaceProof(std::string_view suffix) const { (void)suffix; }

private:
    // Scheduling's steps (RuntimeAutocompleteCoordinator.cpp). What a request carries into the
    // read scope it is run at: the lease requirement still owed, the first-surface retry count
    // and the read retry progress made under that requirement.
    struct EffectiveRefresh {
        std::optional<WritingProjectionLeaseRevalidationRequirement> requirement;
        int64_t retryCount = 0;
        std::optional<RuntimeHostTextMutationReadRetryState> retryState;
    };
    EffectiveRefresh effectiveRefresh(const RefreshRequest& request, RuntimeAutocompleteRefreshReadIntent intent,
                                      AutocompleteReadScope preferred, bool hasPreviousSurface);
    // A full-context recovery held behind the viewport re-read that waits, which runs first.
    bool holdsBehindViewportReread(const RefreshRequest& request);
    // The request's wait and, for a display settlement, the episode it continues or begins.
    struct ScheduledDelay {
        uint64_t nanoseconds = 0;
        std::optional<DisplaySettlementRetryState> episode;
    };
    ScheduledDelay scheduledDelay(const RefreshRequest& request) const;
    // Merges the request into the pending refresh of its process when that one outranks or
    // matches it; true when nothing else is to be scheduled.
    bool mergesIntoPendingRefresh(const RefreshRequest& request, RuntimeAutocompleteRefreshReadIntent intent,
                                  const EffectiveRefresh& effective, uint64_t delayNanoseconds,
                                  RuntimeAutocompleteRefreshPriority priority);
    // Cancels any pending refresh and starts the request's task in its place.
    void replacePendingRefresh(RefreshRequest request, RuntimeAutocompleteRefreshReadIntent intent, const EffectiveRefresh& effective,
                               const ScheduledDelay& delay, RuntimeAutocompleteRefreshPriority priority);

    // The refresh task's body, with the values captured when it was scheduled.
    Async<void> runScheduledRefresh(uint64_t id, uint64_t generation, int32_t processIdentifier, std::string reason,
                                    RuntimeAutocompleteRefreshPurpose purpose,
                                    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
                                    int64_t firstSurfaceAcquisitionRetryCount,
                                    std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState);
    static Async<void> runRefreshTask(std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator, uint64_t id,
                                      uint64_t generation, int32_t processIdentifier, std::string reason,
                                      RuntimeAutocompleteRefreshPurpose purpose, uint64_t delayNanoseconds,
                                      std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
                                      int64_t firstSurfaceAcquisitionRetryCount,
                                      std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState);
    void finishPendingRefresh(uint64_t id);
    // The refresh road's currentness: this coordinator, this generation, this process.
    ShouldContinue currentnessCheck(uint64_t generation, int32_t processIdentifier);
    static std::optional<RuntimeHostTextMutationReadRetryState> combinedRetryState(
        const std::optional<RuntimeHostTextMutationReadRetryState>& a,
        const std::optional<RuntimeHostTextMutationReadRetryState>& b);
    // The latest captured generation of the process, else the commit fence's.
    static std::optional<uint64_t> latestCapturedGeneration(int32_t processIdentifier,
                                                            const std::optional<RuntimeHostTextMutationCommitFence>& commitFence);
    void scheduleHostTextMutationRetry(int32_t processIdentifier, std::optional<uint64_t> capturedGeneration,
                                       const HostTextMutationCommitRetryContext& retry,
                                       std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason);
    void clearDisplaySettlementRetryState(DisplaySettlementRetryKind kind);
    // What the surface-only roads retry with: a surface-only read from scratch that carries only
    // the obligation.
    static HostTextMutationCommitRetryContext surfaceOnlyRetryContext(
        const std::optional<RuntimeHostTextMutationReadRetryState>& currentRetryState, HostTextMutationRetryReason reason,
        const RuntimeAutocompleteRefreshPurpose& purpose,
        const std::optional<AutocompleteFullContextRecoveryObligation>& fullContextRecoveryObligation);
    static RefreshRequest surfaceOnlyRetryRequest(int32_t processIdentifier, std::string reason,
                                                  RuntimeAutocompleteRefreshPurpose purpose,
                                                  AutocompleteSurfaceRefreshRetryTiming timing,
                                                  std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
                                                  std::optional<AutocompleteFullContextRecoveryObligation> obligation);
    // A host text-mutation retry of the surface-proof road.
    void scheduleSurfaceProofHostTextMutationRetry(int32_t processIdentifier, std::optional<uint64_t> capturedGeneration,
                                                   HostTextMutationRetryReason reason,
                                                   RuntimeSurfaceProofRefreshReason surfaceProofReason,
                                                   const ShouldContinue& shouldContinue);

    // Lease revalidation steps, each re-checking what it relies on.
    void scheduleWritingProjectionLeaseHostObservationRecheck(const PendingWritingProjectionLeaseRevalidation& pending);
    static Async<void> runWritingProjectionLeaseHostObservationRecheck(std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator,
                                                                       PendingWritingProjectionLeaseRevalidation pending);
    void scheduleWritingProjectionLeaseFailClosedWithoutProcess(const WritingProjectionLeaseRevalidationRequirement& requirement,
                                                                int64_t firstSurfaceAcquisitionRetryCount);
    static Async<void> runWritingProjectionLeaseActiveProcessRecheck(std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator,
                                                                     WritingProjectionLeaseRevalidationRequirement requirement,
                                                                     int64_t firstSurfaceAcquisitionRetryCount);
    static Async<void> runWritingProjectionLeaseFailClosedReset(std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator,
                                                                WritingProjectionLeaseRevalidationRequirement requirement,
                                                                std::string runtimeResetReason,
                                                                int64_t firstSurfaceAcquisitionRetryCount);
    // Resets the runtime for the requirement's surface, then takes the revalidation back if the
    // pipeline still requires it.
    static Async<void> resetWritingProjectionLeaseSurface(std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator,
                                                          WritingProjectionLeaseRevalidationRequirement requirement,
                                                          std::string runtimeResetReason,
                                                          int64_t firstSurfaceAcquisitionRetryCount);
    void restoreWritingProjectionLeaseRevalidationOwnershipIfNeeded(const WritingProjectionLeaseRevalidationRequirement& requirement,
                                                                    int64_t firstSurfaceAcquisitionRetryCount);
    void clearPendingWritingProjectionLeaseRevalidation(const PendingWritingProjectionLeaseRevalidation& ifMatching);
    static bool sameRevalidation(const PendingWritingProjectionLeaseRevalidation& a,
                                 const PendingWritingProjectionLeaseRevalidation& b) {
        return a.requirement == b.requirement && a.processIdentifier == b.processIdentifier &&
               a.firstSurfaceAcquisitionRetryCount == b.firstSurfaceAcquisitionRetryCount;
    }

    // Recovery steps.
    void scheduleSurfaceOnlyFullContextEscalation(const SuggestionSurfaceState& after, int32_t processIdentifier,
                                                  std::string reason, RuntimeAutocompleteRefreshPurpose purpose,
                                                  std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason);
    static Async<void> runViewportFullContextRecovery(std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator,
                                                      AutocompleteFullContextRecoveryObligation obligation,
                                                      int32_t processIdentifier, std::string reason,
                                                      RuntimeAutocompleteRefreshPurpose purpose,
                                                      std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
                                                      uint64_t quietPeriodNanoseconds);
    // A full-context follow-up in typing flow, without retry progress; scheduling adds the lease
    // requirement itself.
    static RefreshRequest fullContextFollowUpRequest(int32_t processIdentifier, std::string reason,
                                                     RuntimeAutocompleteRefreshPurpose purpose,
                                                     std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
                                                     RuntimeAutocompleteRefreshReadIntent readIntent,
                                                     std::optional<AutocompleteFullContextRecoveryObligation> obligation) {
        return RefreshRequest{.processIdentifier = processIdentifier,
                              .reason = std::move(reason),
                              .purpose = std::move(purpose),
                              .timing = AutocompleteSurfaceRefreshRetryTiming::typingFlow,
                              .surfaceProofReason = surfaceProofReason,
                              .readIntent = readIntent,
                              .firstSurfaceAcquisitionRetryCount = 0,
                              .hostTextMutationReadRetryState = std::nullopt,
                              .fullContextRecoveryObligation = std::move(obligation),
                              .writingProjectionLeaseRevalidationRequirement = std::nullopt};
    }
    // Runs after the executing refresh of the process when there is one, else is scheduled.
    void scheduleOrDeferBehindExecutingRefresh(RefreshRequest request, std::string_view deferredEvent,
                                               std::string_view scheduledEvent);

    // The owner's answers; while it is gone no process is active, no root is read and
    // revisions start over.
    std::optional<int32_t> activeProcessIdentifier() const {
        const std::shared_ptr<RuntimeAutocompleteCoordinatorOwner> runtime = runtime_.lock();
        return runtime ? runtime->activeProcessIdentifier() : std::nullopt;
    }
    std::optional<AXUIElement> preparedRoot(int32_t processIdentifier) const {
        const std::shared_ptr<RuntimeAutocompleteCoordinatorOwner> runtime = runtime_.lock();
        return runtime ? runtime->preparedRoot(processIdentifier) : std::nullopt;
    }
    uint64_t takeNextRevisionId() const {
        const std::shared_ptr<RuntimeAutocompleteCoordinatorOwner> runtime = runtime_.lock();
        return runtime ? runtime->takeNextRevisionId() : 1;
    }
    // Without holding the coordinator: the reset may outlive it.
    static Async<void> resetRuntime(std::weak_ptr<RuntimeAutocompleteCoordinatorOwner> runtime,
                                    std::optional<std::string> surfaceID, std::string reason);

    std::optional<std::string> currentSurfaceID() const {
        const std::optional<SuggestionSurfaceState>& proof = engine_->currentSurfaceProof();
        return proof ? std::optional<std::string>(proof->surfaceID) : std::nullopt;
    }

    std::string eventName(std::string_view road, std::string_view suffix) const {
        std::string name = "runtimePipeline.";
        name += diagnosticNamespace_;
        name += road;
        name += suffix;
        return name;
    }

    // Set once.
    std::shared_ptr<RuntimeApp> app_;
    std::shared_ptr<RuntimeAutocompleteEngine> engine_;
    std::string diagnosticNamespace_;
    std::optional<std::string> appBundleId_;
    std::weak_ptr<RuntimeAutocompleteCoordinatorOwner> runtime_;
    uint64_t defaultRefreshDelayNanoseconds_;
    int64_t firstSurfaceAcquisitionRetryLimit_;
    uint64_t viewportFullContextRecoveryQuietPeriodNanoseconds_;

    // Mutable state.
    std::optional<PendingRuntimeAutocompleteRefresh> pendingRefresh_;
    std::optional<PendingViewportFullContextRecovery> pendingViewportFullContextRecovery_;
    std::optional<PendingWritingProjectionLeaseRevalidation> pendingWritingProjectionLeaseRevalidation_;
    std::optional<Task<void>> writingProjectionLeaseHostObservationRecheckTask_;
    std::optional<PendingWritingProjectionLeaseActiveProcessRecheck> writingProjectionLeaseActiveProcessRecheck_;
    uint64_t nextPendingRefreshId_ = 1;
    uint64_t refreshGeneration_ = 1;
    std::optional<DisplaySettlementRetryState> displaySettlementRetryState_;
    std::optional<PretypingWritingContextValidation> pretypingWritingContextValidation_;
};

}  // namespace corvaline
