// The full-context read plan: one run of a due refresh (its read scope, its root, a fenced read
// of the contracts handed on through the app's product) and the bounded retries of reads and
// commits that typing overtook. The surface-only plan is +SurfaceOnlyRead.cpp.

#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"

#include "Application/Runtime/App/RuntimeApp.h"

namespace corvaline {

Async<bool> RuntimeAutocompleteCoordinator::refresh(
    int32_t processIdentifier, std::string reason, RuntimeAutocompleteRefreshPurpose purpose,
    int64_t firstSurfaceAcquisitionRetryCount, std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
    RuntimeAutocompleteRefreshReadIntent readIntent, bool allowsSurfaceOnlyFullContextEscalation,
    std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState,
    std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation,
    std::optional<WritingProjectionLeaseRevalidationRequirement> writingProjectionLeaseRevalidationRequirement,
    ShouldContinue shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    using Completed = RuntimeHostTextMutationFencedReadResult<ContractsReadResult>::Completed;
    using Deferred = RuntimeHostTextMutationFencedReadResult<ContractsReadResult>::Deferred;
    const int32_t process = processIdentifier;
    if (isCurrentTaskCancelled() || !shouldContinue()) co_return false;
    const std::optional<AutocompleteFullContextRecoveryObligation>& obligation = fullContextRecoveryObligation;
    if (obligation && engine_->fullContextRecoveryObligation() != obligation) {
        record(".fullContextRecoveryObligationSkipped");
        co_return false;
    }

    const std::optional<SuggestionSurfaceState> previousSurface = engine_->currentSurfaceProof();
    const AutocompleteReadScope scope = effectiveScope(readIntent, engine_->preferredReadScope(), previousSurface.has_value());
    const std::optional<WritingProjectionLeaseRevalidationRequirement> requirement =
        effectiveWritingProjectionLeaseRevalidationRequirement(writingProjectionLeaseRevalidationRequirement, process, scope);
    const int64_t retryCount = effectiveFirstSurfaceAcquisitionRetryCount(
        firstSurfaceAcquisitionRetryCount, writingProjectionLeaseRevalidationRequirement, requirement, process);
    std::optional<RuntimeHostTextMutationReadRetryState> retryState = hostTextMutationReadRetryState;
    if (requirement != writingProjectionLeaseRevalidationRequirement) retryState.reset();
    const FullContextRefreshRun run{.processIdentifier = process,
                                    .reason = reason,
                                    .carried = HostTextMutationCommitRetryContext{.currentRetryState = retryState,
                                                                                  .purpose = purpose,
                                                                                  .readIntent = readIntent,
                                                                                  .firstSurfaceAcquisitionRetryCount = retryCount,
                                                                                  .fullContextRecoveryObligation = obligation,
                                                                                  .writingProjectionLeaseRevalidationRequirement =
                                                                                      requirement},
                                    .surfaceProofReason = surfaceProofReason,
                                    .previousSurface = previousSurface,
                                    .scope = scope};
    record(".started");

    std::optional<AXUIElement> root;
    if (activeProcessIdentifier() == process) root = preparedRoot(process);
    if (!root) {
        record(".rootMissing");
        if (shouldContinue()) {
            std::optional<std::string> surfaceID = currentSurfaceID();
            std::string resetReason = diagnosticNamespace_ + "RefreshRootMissing";
            co_await resetRuntime(runtime_, std::move(surfaceID), std::move(resetReason));
        }
        co_return false;
    }

    const uint64_t revisionId = takeNextRevisionId();
    if (isCurrentTaskCancelled() || !shouldContinue()) co_return false;

    if (previousSurface && scope == AutocompleteReadScope::surfaceOnly) {
        std::optional<AutocompleteFullContextRecoveryObligation> surfaceOnlyObligation = obligation;
        if (!surfaceOnlyObligation && surfaceProofReason == RuntimeSurfaceProofRefreshReason::viewportChanged) {
            surfaceOnlyObligation = engine_->fullContextRecoveryObligation();
        }
        co_return co_await refreshSurfaceOnly(process, root, revisionId, previousSurface, reason, purpose, surfaceProofReason,
                                              allowsSurfaceOnlyFullContextEscalation, retryState, surfaceOnlyObligation,
                                              shouldContinue);
    }

    const RuntimeHostTextMutationFencedReadResult<ContractsReadResult> read =
        co_await readContracts(root, revisionId, process, std::string("fullContext"));
    if (isCurrentTaskCancelled() || !shouldContinue() || !hostObservationIsCurrent(process)) co_return false;
    if (const Deferred* deferred = read.as<Deferred>()) {
        scheduleHostTextMutationReadRetryIfNeeded(process, deferred->deferral.capturedGeneration, retryState,
                                                  HostTextMutationRetryReason::hostRead, purpose, surfaceProofReason, readIntent,
                                                  retryCount, obligation, requirement);
        co_return false;
    }
    const Completed& completed = *read.as<Completed>();
    if (isCurrentTaskCancelled() || !shouldContinue()) co_return false;
    if (const auto* unavailable = completed.value.as<ContractsReadResult::Unavailable>()) {
        if (isCurrentTaskCancelled()) co_return false;
        co_await handleFullContextContractsMissing(run, unavailable->allowsFirstSurfaceAcquisitionRetry, completed.commitFence,
                                                   shouldContinue);
        co_return false;
    }
    const Contracts& contracts = completed.value.as<ContractsReadResult::Available>()->contracts;
    record(".contractsRead");
    co_return co_await applyFullContextContracts(run, contracts, completed.commitFence, shouldContinue);
}

HostTextMutationCommitRetryContext RuntimeAutocompleteCoordinator::FullContextRefreshRun::retryContext(
    HostTextMutationRetryReason retryReason) const {
    HostTextMutationCommitRetryContext context = carried;
    context.reason = retryReason;
    return context;
}

Async<void> RuntimeAutocompleteCoordinator::handleFullContextContractsMissing(
    const FullContextRefreshRun& run, bool allowsFirstSurfaceAcquisitionRetry,
    const std::optional<RuntimeHostTextMutationCommitFence>& commitFence, const ShouldContinue& shouldContinue) {
    const int32_t process = run.processIdentifier;
    const RuntimeAutocompleteRefreshPurpose& purpose = run.carried.purpose;
    const int64_t retryCount = run.carried.firstSurfaceAcquisitionRetryCount;
    const std::optional<WritingProjectionLeaseRevalidationRequirement>& requirement =
        run.carried.writingProjectionLeaseRevalidationRequirement;
    if (allowsFirstSurfaceAcquisitionRetry &&
        shouldRetryFirstSurfaceAcquisition(run.previousSurface, run.scope, purpose, retryCount)) {
        const int64_t nextCount = preserveFirstSurfaceAcquisitionRetryProgress(retryCount + 1, requirement, process);
        record(".contractsMissing");
        if (shouldContinue()) {
            scheduleRefresh(RefreshRequest{.processIdentifier = process,
                                           .reason = "firstSurfaceAcquisitionContractsMissingRetry",
                                           .purpose = RuntimeAutocompleteRefreshPurpose::surfaceProof(),
                                           .timing = AutocompleteSurfaceRefreshRetryTiming::normal,
                                           .surfaceProofReason = run.surfaceProofReason,
                                           .readIntent = run.carried.readIntent,
                                           .firstSurfaceAcquisitionRetryCount = nextCount,
                                           .hostTextMutationReadRetryState = std::nullopt,
                                           .fullContextRecoveryObligation = run.carried.fullContextRecoveryObligation,
                                           .writingProjectionLeaseRevalidationRequirement = requirement});
        }
        co_return;
    }
    if (requirement && firstSurfaceAcquisitionRetryIsExhausted(run.previousSurface, run.scope, retryCount)) {
        record(".firstSurfaceAcquisitionRetryExhausted");
        failClosedWritingProjectionLeaseRevalidation(process, requirement, "firstSurfaceAcquisitionRetryExhausted",
                                                     "stableWritingProjectionLeaseFirstSurfaceAcquisitionRetryFailedClosed");
        co_return;
    }
    std::shared_ptr<RuntimeAutocompleteEngine> engine = engine_;
    std::optional<std::string> clearSurfaceID = currentSurfaceID();
    const std::optional<AutocompleteSurfaceRefreshCommand> command = co_await engine->surfaceReadMissingDecision(
        std::move(clearSurfaceID), std::string("contractsMissing"), commitFence, shouldContinue);
    if (!command) {
        if (!isCurrentTaskCancelled() && shouldContinue()) {
            scheduleHostTextMutationRetry(process, latestCapturedGeneration(process, commitFence),
                                          run.retryContext(HostTextMutationRetryReason::contractsMissingDecision),
                                          run.surfaceProofReason);
        }
        co_return;
    }
    if (!isCurrentTaskCancelled() && shouldContinue()) {
        record(".contractsMissing");
        if (command->action == AutocompleteSurfaceRefreshAction::retry && shouldContinue()) {
            scheduleRefresh(RefreshRequest{
                .processIdentifier = process,
                .reason = "contractsMissingRetry",
                .purpose = RuntimeAutocompleteRefreshPurpose::textSettlement(purpose.preservesStableWritingProjection()),
                .timing = command->retryTiming,
                .surfaceProofReason = run.surfaceProofReason,
                .readIntent = run.carried.readIntent,
                .firstSurfaceAcquisitionRetryCount = retryCount,
                .hostTextMutationReadRetryState = std::nullopt,
                .fullContextRecoveryObligation = run.carried.fullContextRecoveryObligation,
                .writingProjectionLeaseRevalidationRequirement = requirement});
        }
    }
}

Async<bool> RuntimeAutocompleteCoordinator::applyFullContextContracts(
    const FullContextRefreshRun& run, const Contracts& contracts,
    const std::optional<RuntimeHostTextMutationCommitFence>& commitFence, const ShouldContinue& shouldContinue) {
    const int32_t process = run.processIdentifier;
    const std::optional<SuggestionSurfaceState>& previousSurface = run.previousSurface;
    const RuntimeAutocompleteRefreshPurpose& purpose = run.carried.purpose;
    ShouldContinue applyGate = [weak = this->weak_from_this(), process, reason = run.reason, shouldContinue] {
        if (!shouldContinue()) return false;
        std::shared_ptr<RuntimeAutocompleteCoordinator> alive = weak.lock();
        return alive && alive->validatePretypingWritingContextBeforeApply(process, reason);
    };
    if (!applyGate()) co_return false;
    std::optional<std::string> clearSurfaceID = currentSurfaceID();
    const HostTextMutationCommitRetryContext commitRetry = run.retryContext(HostTextMutationRetryReason::contractsSurfaceDecision);
    const SuggestionSurfaceState readSurface = contracts.suggestionSurface;
    const bool preserves = purpose.preservesStableWritingProjection();
    const std::optional<AcceptedSurfaceReadPlan> plan =
        co_await acceptedFullContractsSurfaceReadPlan(readSurface, process, clearSurfaceID, previousSurface, preserves,
                                                      run.surfaceProofReason, commitFence, commitRetry, applyGate);
    if (!plan) co_return false;
    std::optional<SuggestionInteraction> interaction = surfaceTextChangeInteraction(previousSurface, readSurface);
    if (interaction) record(".surfaceTextChanged");
    if (shouldDeferModelBearingFirstSurfaceAcquisition(previousSurface, purpose)) {
        // The request held back behind this run reads again with the newer text.
        record(".modelBearingUpdateDeferred");
        co_return false;
    }
    if (isCurrentTaskCancelled() || !applyGate()) co_return false;
    record(".forwarded");
    const RuntimeAutocompletePipelineMutationResult result =
        co_await updateSessionWithFullRead(app_, engine_, contracts, std::move(interaction), commitFence, applyGate);
    switch (result) {
        case RuntimeAutocompletePipelineMutationResult::committed:
            scheduleFullContractsSurfaceReadRetryIfNeeded(*plan, process, run.surfaceProofReason, applyGate);
            co_return true;
        case RuntimeAutocompletePipelineMutationResult::staleHostTextMutationFence:
            if (!isCurrentTaskCancelled() && applyGate()) {
                scheduleHostTextMutationRetry(process, latestCapturedGeneration(process, commitFence),
                                              run.retryContext(HostTextMutationRetryReason::hostCommit), run.surfaceProofReason);
            }
            co_return false;
        case RuntimeAutocompletePipelineMutationResult::skipped:
            co_return false;
    }
    co_return false;
}

bool RuntimeAutocompleteCoordinator::hostObservationIsCurrent(int32_t processIdentifier) const {
    return !runtime_.expired() && app_->hostObservationIsCurrent(processIdentifier);
}

Async<RuntimeAutocompleteCoordinator::ContractsReadResult> RuntimeAutocompleteCoordinator::runtimeReleasedRead() {
    co_return ContractsReadResult::unavailable(false, "runtimeAdapterDeallocated");
}

Async<RuntimeHostTextMutationFencedReadResult<RuntimeAutocompleteCoordinator::ContractsReadResult>>
RuntimeAutocompleteCoordinator::readContracts(std::optional<AXUIElement> root, uint64_t revisionId,
                                              int32_t processIdentifier, std::string context) {
    (void)context;
    // The app is held for the read: the runtime may be released while it runs.
    const std::shared_ptr<RuntimeApp> app = runtime_.expired() ? nullptr : app_;
    auto perform = [&app, &root, revisionId] { return app ? app->readContracts(root, revisionId) : runtimeReleasedRead(); };
    // A deferral is worth a diagnostic with both snapshots; as built it reaches no sink.
    co_return co_await RuntimeHostTextMutationReadFence::read(processIdentifier, perform);
}

RuntimeHostTextMutationFencedReadResult<std::optional<SuggestionSurfaceState>>
RuntimeAutocompleteCoordinator::readSuggestionSurface(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                      int32_t processIdentifier, std::string_view context) {
    (void)context;
    return RuntimeHostTextMutationReadFence::read(processIdentifier,
                                                  [&]() -> std::optional<SuggestionSurfaceState> {
                                                      if (runtime_.expired()) return std::nullopt;
                                                      return app_->readSuggestionSurface(root, revisionId);
                                                  });
}

void RuntimeAutocompleteCoordinator::scheduleHostTextMutationReadRetryIfNeeded(
    int32_t processIdentifier, std::optional<uint64_t> capturedGeneration,
    const std::optional<RuntimeHostTextMutationReadRetryState>& currentRetryState, HostTextMutationRetryReason reason,
    const RuntimeAutocompleteRefreshPurpose& purpose, std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
    RuntimeAutocompleteRefreshReadIntent readIntent, int64_t firstSurfaceAcquisitionRetryCount,
    const std::optional<AutocompleteFullContextRecoveryObligation>& fullContextRecoveryObligation,
    const std::optional<WritingProjectionLeaseRevalidationRequirement>& writingProjectionLeaseRevalidationRequirement) {
    static constexpr std::string_view failedClosed = "stableWritingProjectionLeaseHostTextMutationRetryFailedClosed";
    if (!capturedGeneration) {
        failClosedWritingProjectionLeaseRevalidation(processIdentifier, writingProjectionLeaseRevalidationRequirement,
                                                     "hostTextMutationGenerationMissing", failedClosed);
        return;
    }
    const int64_t attemptsSoFar =
        currentRetryState && currentRetryState->capturedGeneration == *capturedGeneration ? currentRetryState->attempt : 0;
    if (attemptsSoFar > 2) {
        record(".hostTextMutationReadRetryExhausted");
        failClosedWritingProjectionLeaseRevalidation(processIdentifier, writingProjectionLeaseRevalidationRequirement,
                                                     "hostTextMutationReadRetryExhausted", failedClosed);
        return;
    }
    record(".hostTextMutationReadRetryScheduled");
    scheduleRefresh(RefreshRequest{
        .processIdentifier = processIdentifier,
        .reason = std::string(diagnosticDescription(reason)),
        .purpose = purpose,
        .timing = AutocompleteSurfaceRefreshRetryTiming::normal,
        .surfaceProofReason = surfaceProofReason,
        .readIntent = readIntent,
        .firstSurfaceAcquisitionRetryCount = firstSurfaceAcquisitionRetryCount,
        .hostTextMutationReadRetryState =
            RuntimeHostTextMutationReadRetryState{.capturedGeneration = *capturedGeneration, .attempt = attemptsSoFar + 1},
        .fullContextRecoveryObligation = fullContextRecoveryObligation,
        .writingProjectionLeaseRevalidationRequirement = writingProjectionLeaseRevalidationRequirement});
}

void RuntimeAutocompleteCoordinator::scheduleHostTextMutationRetry(
    int32_t processIdentifier, std::optional<uint64_t> capturedGeneration, const HostTextMutationCommitRetryContext& retry,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason) {
    scheduleHostTextMutationReadRetryIfNeeded(processIdentifier, capturedGeneration, retry.currentRetryState, retry.reason,
                                              retry.purpose, surfaceProofReason, retry.readIntent,
                                              retry.firstSurfaceAcquisitionRetryCount, retry.fullContextRecoveryObligation,
                                              retry.writingProjectionLeaseRevalidationRequirement);
}

std::optional<uint64_t> RuntimeAutocompleteCoordinator::latestCapturedGeneration(
    int32_t processIdentifier, const std::optional<RuntimeHostTextMutationCommitFence>& commitFence) {
    if (std::optional<uint64_t> latest = HostTextMutationCaptureFence::latestGeneration(processIdentifier)) return latest;
    return commitFence ? commitFence->snapshot.capturedGeneration : std::nullopt;
}

}  // namespace corvaline
