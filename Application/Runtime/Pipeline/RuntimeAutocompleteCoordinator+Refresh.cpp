// One run of a due refresh: the read scope, the root, a fenced full or surface-only read, and the
// bounded retries of reads and commits that typing overtook.

#include "Application/Runtime/Pipeline/RuntimeAutocompleteCoordinator.h"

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
    if (activeProcessIdentifier_() == process) root = rootProvider_(process);
    if (!root) {
        record(".rootMissing");
        if (shouldContinue()) {
            std::optional<std::string> surfaceID = currentSurfaceID();
            std::string resetReason = diagnosticNamespace_ + "RefreshRootMissing";
            ResetRuntime resetRuntime = resetRuntime_;
            co_await resetRuntime(std::move(surfaceID), std::move(resetReason));
        }
        co_return false;
    }

    const uint64_t revisionId = makeRevisionId_();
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
    if (isCurrentTaskCancelled() || !shouldContinue() || !hostObservationIsCurrent_(process)) co_return false;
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

Async<RuntimeHostTextMutationFencedReadResult<RuntimeAutocompleteCoordinator::ContractsReadResult>>
RuntimeAutocompleteCoordinator::readContracts(std::optional<AXUIElement> root, uint64_t revisionId,
                                              int32_t processIdentifier, std::string context) {
    (void)context;
    ContractsReader reader = contractsReader_;
    auto perform = [&reader, &root, revisionId] { return reader(root, revisionId); };
    // A deferral is worth a diagnostic with both snapshots; as built it reaches no sink.
    co_return co_await RuntimeHostTextMutationReadFence::read(processIdentifier, perform);
}

RuntimeHostTextMutationFencedReadResult<std::optional<SuggestionSurfaceState>>
RuntimeAutocompleteCoordinator::readSuggestionSurface(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                      int32_t processIdentifier, std::string_view context) {
    (void)context;
    return RuntimeHostTextMutationReadFence::read(processIdentifier,
                                                  [&] { return suggestionSurfaceReader_(root, revisionId); });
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

// The two narrow reads: the surface-only refresh of a field whose surface the pipeline already
// knows, and the surface a Tab acceptance is made against.

Async<bool> RuntimeAutocompleteCoordinator::refreshSurfaceOnly(
    int32_t processIdentifier, std::optional<AXUIElement> root, uint64_t revisionId,
    std::optional<SuggestionSurfaceState> previousSuggestionSurface, std::string reason,
    RuntimeAutocompleteRefreshPurpose purpose, std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
    bool allowsFullContextEscalation, std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState,
    std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation, ShouldContinue shouldContinue) {
    using Read = RuntimeHostTextMutationFencedReadResult<std::optional<SuggestionSurfaceState>>;
    using Recovery = SurfaceOnlyContractRecoveryResult;
    const int32_t process = processIdentifier;
    if (!shouldContinue()) co_return false;
    if (!previousSuggestionSurface) {
        record(".surfaceOnlySkipped");
        co_return false;
    }
    const SuggestionSurfaceState& previous = *previousSuggestionSurface;
    auto retryContext = [&](HostTextMutationRetryReason retryReason) {
        return surfaceOnlyRetryContext(hostTextMutationReadRetryState, retryReason, purpose, fullContextRecoveryObligation);
    };

    const Read read = readSuggestionSurface(root, revisionId, process, "surfaceOnly");
    if (isCurrentTaskCancelled() || !shouldContinue() || !hostObservationIsCurrent_(process)) co_return false;
    if (const auto* deferred = read.as<Read::Deferred>()) {
        scheduleHostTextMutationRetry(process, deferred->deferral.capturedGeneration,
                                      retryContext(HostTextMutationRetryReason::hostRead), surfaceProofReason);
        co_return false;
    }
    const auto& completed = *read.as<Read::Completed>();
    const std::optional<RuntimeHostTextMutationCommitFence> commitFence = completed.commitFence;
    std::shared_ptr<RuntimeAutocompleteEngine> engine = engine_;

    if (!completed.value) {
        const Recovery recovery =
            co_await recoverSurfaceOnlyWithContracts(process, root, revisionId, previous, purpose, surfaceProofReason,
                                                     hostTextMutationReadRetryState, fullContextRecoveryObligation, shouldContinue);
        if (const auto* deferred = recovery.as<Recovery::HostTextMutationDeferred>()) {
            if (!isCurrentTaskCancelled() && shouldContinue()) {
                scheduleHostTextMutationRetry(process, deferred->capturedGeneration,
                                              retryContext(HostTextMutationRetryReason::hostRead), surfaceProofReason);
            }
            co_return false;
        }
        if (recovery.is<Recovery::Applied>()) co_return true;
        if (recovery.is<Recovery::Abandoned>()) co_return false;
        if (!shouldContinue()) co_return false;
        std::optional<std::string> clearSurfaceID = previous.surfaceID;
        const std::optional<AutocompleteSurfaceRefreshCommand> answer = co_await engine->surfaceReadMissingDecision(
            std::move(clearSurfaceID), std::string("surfaceOnlyMissing"), commitFence, shouldContinue);
        const std::optional<AutocompleteSurfaceRefreshCommand> command =
            committedSurfaceRefreshDecision(answer, process, commitFence,
                                            retryContext(HostTextMutationRetryReason::surfaceOnlyMissingDecision),
                                            surfaceProofReason, shouldContinue);
        if (command && shouldContinue()) {
            record(".surfaceOnlyMissing");
            if (command->action == AutocompleteSurfaceRefreshAction::retry && shouldContinue()) {
                scheduleRefresh(surfaceOnlyRetryRequest(process, reason, purpose, command->retryTiming, surfaceProofReason,
                                                        fullContextRecoveryObligation));
            }
        }
        co_return false;
    }

    record(".surfaceOnlyRead");
    const SuggestionSurfaceState surface = *completed.value;
    const AcceptedSurfaceReadDecisionContext context =
        surfaceOnlyDecisionContext(previous, reason, purpose.preservesStableWritingProjection());
    SurfaceOnlyFullContextEscalationContext escalation{
        .previous = previous,
        .originalReason = reason,
        .originalPurpose = purpose,
        .fullContextRefreshReason = reason,
        .fullContextRefreshPurpose = RuntimeAutocompleteRefreshPurpose::fullContextRecovery(),
        .fullContextReadRequestGenerationBeforeApply = engine->fullContextReadRequestGeneration(),
        .allowsEscalation = allowsFullContextEscalation};
    const std::optional<SurfaceOnlyFullContextEscalationContext> planEscalation = escalation;
    const bool applies = co_await acceptSurfaceRead(surface, process, context, surfaceProofReason, planEscalation, commitFence,
                                                    hostTextMutationReadRetryState, purpose, fullContextRecoveryObligation,
                                                    shouldContinue);
    if (!applies) co_return false;

    escalation.fullContextReadRequestGenerationBeforeApply = engine->fullContextReadRequestGeneration();
    if (!shouldContinue()) co_return false;
    const StableWritingProjectionRefreshPolicy policy = purpose.stableWritingProjectionRefreshPolicy(surfaceProofReason);
    const RuntimeAutocompletePipelineMutationResult result =
        co_await engine->refreshSurface(surface, policy, commitFence, shouldContinue);
    switch (result) {
        case RuntimeAutocompletePipelineMutationResult::committed:
            // The escalation decides for itself whether a full-context read must follow.
            co_await requestSurfaceOnlyFullContextEscalationIfNeeded(surface, escalation, process, surfaceProofReason,
                                                                     shouldContinue);
            co_return true;
        case RuntimeAutocompletePipelineMutationResult::staleHostTextMutationFence:
            if (!isCurrentTaskCancelled() && shouldContinue()) {
                scheduleHostTextMutationRetry(process, latestCapturedGeneration(process, commitFence),
                                              retryContext(HostTextMutationRetryReason::hostCommit), surfaceProofReason);
            }
            co_return false;
        case RuntimeAutocompletePipelineMutationResult::skipped:
            co_return false;
    }
    co_return false;
}

bool RuntimeAutocompleteCoordinator::canUseCurrentSurfaceForAcceptance(const SuggestionSurfaceState& surface) {
    if (surface.proofKind == SuggestionSurfaceProofKind::projected) return true;
    return surface.canInject && surface.placementReadiness.is<SuggestionPlacementReadiness::Ready>();
}

std::optional<SuggestionSurfaceState> RuntimeAutocompleteCoordinator::suggestionSurfaceForAcceptance(
    int32_t processIdentifier, const std::optional<AXUIElement>& root) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!hostObservationIsCurrent_(processIdentifier)) return std::nullopt;
    if (std::optional<SuggestionSurfaceState> proof = engine_->currentSurfaceProof();
        proof && canUseCurrentSurfaceForAcceptance(*proof)) {
        return proof;
    }
    if (activeProcessIdentifier_() != processIdentifier || !root) return std::nullopt;
    const uint64_t revisionId = makeRevisionId_();
    const auto read = readSuggestionSurface(root, revisionId, processIdentifier, "acceptance");
    // A read the fence defers is typing still on its way to the host: nothing to accept against.
    if (!hostObservationIsCurrent_(processIdentifier)) return std::nullopt;
    const auto* completed = read.as<decltype(read)::Completed>();
    return completed ? completed->value : std::nullopt;
}

std::optional<SuggestionSurfaceState> RuntimeAutocompleteCoordinator::suggestionSurfaceForAcceptance(
    int32_t processIdentifier) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!hostObservationIsCurrent_(processIdentifier)) return std::nullopt;
    if (std::optional<SuggestionSurfaceState> proof = engine_->currentSurfaceProof();
        proof && canUseCurrentSurfaceForAcceptance(*proof)) {
        return proof;
    }
    if (activeProcessIdentifier_() != processIdentifier) return std::nullopt;
    return suggestionSurfaceForAcceptance(processIdentifier, rootProvider_(processIdentifier));
}

std::optional<SuggestionInteraction> RuntimeAutocompleteCoordinator::surfaceTextChangeInteraction(
    const std::optional<SuggestionSurfaceState>& before, const SuggestionSurfaceState& after) {
    if (!before || !sameSuggestionString(before->surfaceID, after.surfaceID) || before->revisionId >= after.revisionId) {
        return std::nullopt;
    }
    if (SuggestionTextBytes::equals(before->draft, after.draft)) return std::nullopt;
    return SuggestionInteraction::surfaceTextChanged(*before, after);
}

// A surface state read from the app reaches the pipeline only after the pipeline's three
// decisions (text mutation, placement readiness, geometry stability) became one plan, each taken
// under the read's commit fence.

AcceptedSurfaceReadDecisionContext RuntimeAutocompleteCoordinator::fullContractsDecisionContext(
    std::optional<std::string> clearSurfaceID, std::optional<SuggestionSurfaceState> previousSurface,
    bool preservesStableWritingProjection) {
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    return AcceptedSurfaceReadDecisionContext{
        .clearSurfaceID = std::move(clearSurfaceID),
        .textMutation = {.reason = "contractsTextMutationRead",
                         .retryReason = "textMutationStaleRetry",
                         .retryPurpose = Purpose::textSettlement(preservesStableWritingProjection),
                         .diagnosticEvent = "contractsStale"},
        .placement = {.reason = "contractsPlacementReadiness",
                      .retryReason = "placementNotReadyRetry",
                      .retryPurpose = Purpose::placementSettlement(true),
                      .diagnosticEvent = "placementNotReady"},
        .previousSurface = std::move(previousSurface),
        .geometry = {.reason = "contractsGeometryStability",
                     .retryReason = "geometryUnstableRetry",
                     .retryPurpose = Purpose::geometrySettlement(true),
                     .diagnosticEvent = "geometryUnstable"},
        .diagnosticReason = std::nullopt,
    };
}

AcceptedSurfaceReadDecisionContext RuntimeAutocompleteCoordinator::surfaceOnlyDecisionContext(
    const SuggestionSurfaceState& previousSurface, const std::string& reason, bool preservesStableWritingProjection) {
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    return AcceptedSurfaceReadDecisionContext{
        .clearSurfaceID = previousSurface.surfaceID,
        .textMutation = {.reason = "surfaceOnlyTextMutationRead",
                         .retryReason = reason,
                         .retryPurpose = Purpose::textSettlement(preservesStableWritingProjection),
                         .diagnosticEvent = "surfaceOnlyStale"},
        .placement = {.reason = "surfaceOnlyPlacementReadiness",
                      .retryReason = "surfaceOnlyPlacementNotReadyRetry",
                      .retryPurpose = Purpose::placementSettlement(false),
                      .diagnosticEvent = "surfaceOnlyPlacementNotReady"},
        .previousSurface = previousSurface,
        .geometry = {.reason = "surfaceOnlyGeometryStability",
                     .retryReason = "surfaceOnlyGeometryUnstableRetry",
                     .retryPurpose = Purpose::geometrySettlement(false),
                     .diagnosticEvent = "surfaceOnlyGeometryUnstable"},
        .diagnosticReason = reason,
    };
}

Async<std::optional<AcceptedSurfaceReadPlan>> RuntimeAutocompleteCoordinator::acceptedSurfaceReadPlan(
    SuggestionSurfaceState surface, AcceptedSurfaceReadDecisionContext decisionContext,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldContinue shouldContinue) {
    using Action = AutocompleteSurfaceRefreshAction;
    using Kind = SurfaceReadPlanDiagnosticKind;
    const AcceptedSurfaceReadDecisionContext& context = decisionContext;
    if (!shouldContinue()) co_return std::nullopt;
    auto diagnostic = [&](Kind kind, const AcceptedSurfaceReadDecisionStage& stage, std::optional<std::string> reason) {
        return SurfaceReadPlanDiagnostic{.kind = kind,
                                         .event = stage.diagnosticEvent,
                                         .surface = surface,
                                         .previousSurface = context.previousSurface,
                                         .reason = std::move(reason)};
    };
    // A surface older than the proof it would replace never replaces it.
    if (context.previousSurface && sameSuggestionString(context.previousSurface->surfaceID, surface.surfaceID) &&
        surface.revisionId < context.previousSurface->revisionId) {
        co_return AcceptedSurfaceReadPlan::holdCurrent(
            AutocompleteSurfaceRefreshCommand{.action = Action::holdCurrent, .retryTiming = AutocompleteSurfaceRefreshRetryTiming::normal},
            diagnostic(Kind::surfaceDecision, context.textMutation, std::string("staleSameSurfaceRevision")));
    }
    std::shared_ptr<RuntimeAutocompleteEngine> engine = engine_;
    auto current = [&] { return !isCurrentTaskCancelled() && shouldContinue(); };

    const std::optional<AutocompleteSurfaceRefreshCommand> text = co_await engine->textMutationSurfaceReadDecision(
        surface, context.clearSurfaceID, context.textMutation.reason, commitFence, shouldContinue);
    if (!text || !current()) co_return std::nullopt;
    {
        SurfaceReadPlanDiagnostic seen = diagnostic(Kind::surfaceDecision, context.textMutation, context.diagnosticReason);
        switch (text->action) {
            case Action::proceed: break;
            case Action::retry:
                co_return AcceptedSurfaceReadPlan::retry(*text, context.textMutation.retryReason,
                                                         context.textMutation.retryPurpose, std::move(seen));
            case Action::holdCurrent: co_return AcceptedSurfaceReadPlan::holdCurrent(*text, std::move(seen));
            case Action::surfaceProofUnavailable: co_return AcceptedSurfaceReadPlan::unavailable(*text, std::move(seen));
        }
    }

    const std::optional<AutocompleteSurfaceRefreshCommand> placement = co_await engine->placementReadinessDecision(
        surface, context.clearSurfaceID, context.placement.reason, commitFence, shouldContinue);
    if (!placement || !current()) co_return std::nullopt;
    if (placement->action != Action::retry) clearDisplaySettlementRetryState(DisplaySettlementRetryKind::placement);
    {
        SurfaceReadPlanDiagnostic seen = diagnostic(Kind::surfaceDecision, context.placement, context.diagnosticReason);
        switch (placement->action) {
            case Action::proceed: break;
            // Its text passed: the surface is applied, and read again once placed.
            case Action::retry:
                co_return AcceptedSurfaceReadPlan::applyAndRetry(*placement, context.placement.retryReason,
                                                                 context.placement.retryPurpose, std::move(seen));
            case Action::holdCurrent: co_return AcceptedSurfaceReadPlan::holdCurrent(*placement, std::move(seen));
            case Action::surfaceProofUnavailable: co_return AcceptedSurfaceReadPlan::unavailable(*placement, std::move(seen));
        }
    }

    const std::optional<AutocompleteSurfaceRefreshCommand> geometry = co_await engine->geometryStabilityDecision(
        context.previousSurface, surface, context.clearSurfaceID, context.geometry.reason, commitFence, shouldContinue);
    if (!geometry || !current()) co_return std::nullopt;
    if (geometry->action != Action::retry) clearDisplaySettlementRetryState(DisplaySettlementRetryKind::geometry);
    SurfaceReadPlanDiagnostic seen = diagnostic(Kind::geometryDecision, context.geometry, context.diagnosticReason);
    switch (geometry->action) {
        case Action::proceed: co_return AcceptedSurfaceReadPlan::apply();
        case Action::retry:
            co_return AcceptedSurfaceReadPlan::retry(*geometry, context.geometry.retryReason, context.geometry.retryPurpose,
                                                     std::move(seen));
        case Action::holdCurrent: co_return AcceptedSurfaceReadPlan::holdCurrent(*geometry, std::move(seen));
        case Action::surfaceProofUnavailable: co_return AcceptedSurfaceReadPlan::unavailable(*geometry, std::move(seen));
    }
    co_return std::nullopt;
}

void RuntimeAutocompleteCoordinator::clearDisplaySettlementRetryState(DisplaySettlementRetryKind kind) {
    if (displaySettlementRetryState_ && displaySettlementRetryState_->kind == kind) displaySettlementRetryState_.reset();
}

Async<bool> RuntimeAutocompleteCoordinator::executeAcceptedSurfaceReadPlan(
    AcceptedSurfaceReadPlan plan, int32_t processIdentifier, std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
    std::optional<SurfaceOnlyFullContextEscalationContext> escalationContext,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence,
    std::optional<HostTextMutationCommitRetryContext> hostTextMutationCommitRetryContext,
    std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation, ShouldContinue shouldContinue) {
    using Plan = AcceptedSurfaceReadPlan;
    if (plan.is<Plan::Apply>()) co_return true;
    const int32_t process = processIdentifier;
    auto scheduleRetry = [&](const std::string& retryReason, const RuntimeAutocompleteRefreshPurpose& retryPurpose,
                             AutocompleteSurfaceRefreshRetryTiming timing) {
        scheduleRefresh(surfaceOnlyRetryRequest(process, retryReason, retryPurpose, timing, surfaceProofReason,
                                                fullContextRecoveryObligation));
    };
    if (const Plan::Retry* retry = plan.as<Plan::Retry>()) {
        if (shouldContinue()) scheduleRetry(retry->retryReason, retry->retryPurpose, retry->decision.retryTiming);
        co_return false;
    }
    if (const Plan::ApplyAndRetry* applyAndRetry = plan.as<Plan::ApplyAndRetry>()) {
        if (!shouldContinue()) co_return false;
        const StableWritingProjectionRefreshPolicy policy =
            escalationContext ? escalationContext->originalPurpose.stableWritingProjectionRefreshPolicy(surfaceProofReason)
                              : StableWritingProjectionRefreshPolicy::invalidate;
        std::shared_ptr<RuntimeAutocompleteEngine> engine = engine_;
        const SuggestionSurfaceState surface = applyAndRetry->diagnostic.surface;
        const RuntimeAutocompletePipelineMutationResult result =
            co_await engine->refreshSurface(surface, policy, commitFence, shouldContinue);
        switch (result) {
            case RuntimeAutocompletePipelineMutationResult::committed:
                if (escalationContext && !applyAndRetry->retryPurpose.isDisplaySettlement()) {
                    co_await requestSurfaceOnlyFullContextEscalationIfNeeded(surface, *escalationContext, process,
                                                                             surfaceProofReason, shouldContinue);
                }
                if (!isCurrentTaskCancelled() && shouldContinue()) {
                    scheduleRetry(applyAndRetry->retryReason, applyAndRetry->retryPurpose,
                                  applyAndRetry->decision.retryTiming);
                }
                co_return false;
            case RuntimeAutocompletePipelineMutationResult::staleHostTextMutationFence:
                if (!isCurrentTaskCancelled() && shouldContinue() && commitFence && hostTextMutationCommitRetryContext) {
                    scheduleHostTextMutationRetry(process, latestCapturedGeneration(process, commitFence),
                                                  *hostTextMutationCommitRetryContext, surfaceProofReason);
                }
                co_return false;
            case RuntimeAutocompletePipelineMutationResult::skipped:
                co_return false;
        }
        co_return false;
    }
    if (const Plan::HoldCurrent* hold = plan.as<Plan::HoldCurrent>()) {
        scheduleTerminalFullContextRecoveryIfNeeded(fullContextRecoveryObligation, process, surfaceProofReason, hold->diagnostic);
        co_return false;
    }
    if (const Plan::Unavailable* unavailable = plan.as<Plan::Unavailable>(); unavailable && escalationContext) {
        const SuggestionSurfaceState surface = unavailable->diagnostic.surface;
        co_await requestSurfaceOnlyFullContextEscalationIfNeeded(surface, *escalationContext, process, surfaceProofReason,
                                                                 shouldContinue);
    }
    co_return false;
}

std::optional<AutocompleteSurfaceRefreshCommand> RuntimeAutocompleteCoordinator::committedSurfaceRefreshDecision(
    const std::optional<AutocompleteSurfaceRefreshCommand>& command, int32_t processIdentifier,
    const std::optional<RuntimeHostTextMutationCommitFence>& commitFence, const HostTextMutationCommitRetryContext& retry,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, const ShouldContinue& shouldContinue) {
    if (command) return command;
    if (isCurrentTaskCancelled() || !shouldContinue()) return std::nullopt;
    scheduleHostTextMutationRetry(processIdentifier, latestCapturedGeneration(processIdentifier, commitFence), retry,
                                  surfaceProofReason);
    return std::nullopt;
}

Async<bool> RuntimeAutocompleteCoordinator::acceptSurfaceRead(
    SuggestionSurfaceState surface, int32_t processIdentifier, AcceptedSurfaceReadDecisionContext decisionContext,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
    std::optional<SurfaceOnlyFullContextEscalationContext> escalationContext,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence,
    std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState,
    RuntimeAutocompleteRefreshPurpose hostTextMutationCommitRetryPurpose,
    std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation, ShouldContinue shouldContinue) {
    auto retryContext = [&](HostTextMutationRetryReason reason) {
        return surfaceOnlyRetryContext(hostTextMutationReadRetryState, reason, hostTextMutationCommitRetryPurpose,
                                       fullContextRecoveryObligation);
    };
    const std::optional<AcceptedSurfaceReadPlan> plan =
        co_await acceptedSurfaceReadPlan(surface, decisionContext, commitFence, shouldContinue);
    if (!plan) {
        // Without a commit fence nothing says which typing overtook the decision.
        if (!isCurrentTaskCancelled() && shouldContinue() && commitFence) {
            committedSurfaceRefreshDecision(std::nullopt, processIdentifier, commitFence,
                                            retryContext(HostTextMutationRetryReason::surfaceDecision), surfaceProofReason,
                                            shouldContinue);
        }
        co_return false;
    }
    if (isCurrentTaskCancelled() || !shouldContinue()) co_return false;
    std::optional<HostTextMutationCommitRetryContext> applyRetry;
    if (commitFence) applyRetry = retryContext(HostTextMutationRetryReason::surfaceApply);
    co_return co_await executeAcceptedSurfaceReadPlan(*plan, processIdentifier, surfaceProofReason, escalationContext,
                                                      commitFence, applyRetry, fullContextRecoveryObligation, shouldContinue);
}

Async<std::optional<AcceptedSurfaceReadPlan>> RuntimeAutocompleteCoordinator::acceptedFullContractsSurfaceReadPlan(
    SuggestionSurfaceState surface, int32_t processIdentifier, std::optional<std::string> clearSurfaceID,
    std::optional<SuggestionSurfaceState> previousSurface, bool preservesStableWritingProjection,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence,
    HostTextMutationCommitRetryContext hostTextMutationCommitRetryContext, ShouldContinue shouldContinue) {
    using Plan = AcceptedSurfaceReadPlan;
    const AcceptedSurfaceReadDecisionContext context =
        fullContractsDecisionContext(std::move(clearSurfaceID), std::move(previousSurface), preservesStableWritingProjection);
    const std::optional<Plan> plan = co_await acceptedSurfaceReadPlan(surface, context, commitFence, shouldContinue);
    if (!plan) {
        if (!isCurrentTaskCancelled() && shouldContinue()) {
            committedSurfaceRefreshDecision(std::nullopt, processIdentifier, commitFence, hostTextMutationCommitRetryContext,
                                            surfaceProofReason, shouldContinue);
        }
        co_return std::nullopt;
    }
    if (isCurrentTaskCancelled() || !shouldContinue()) co_return std::nullopt;
    if (plan->is<Plan::Apply>() || plan->is<Plan::ApplyAndRetry>()) co_return plan;
    const std::optional<SurfaceOnlyFullContextEscalationContext> noEscalation;
    const std::optional<RuntimeHostTextMutationCommitFence> noFence;
    const std::optional<HostTextMutationCommitRetryContext> noRetry;
    co_await executeAcceptedSurfaceReadPlan(*plan, processIdentifier, surfaceProofReason, noEscalation, noFence, noRetry,
                                            hostTextMutationCommitRetryContext.fullContextRecoveryObligation, shouldContinue);
    co_return std::nullopt;
}

void RuntimeAutocompleteCoordinator::scheduleFullContractsSurfaceReadRetryIfNeeded(
    const AcceptedSurfaceReadPlan& plan, int32_t processIdentifier,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, const ShouldContinue& shouldContinue) {
    const auto* applyAndRetry = plan.as<AcceptedSurfaceReadPlan::ApplyAndRetry>();
    if (!applyAndRetry || isCurrentTaskCancelled() || !shouldContinue()) return;
    scheduleRefresh(surfaceOnlyRetryRequest(processIdentifier, applyAndRetry->retryReason, applyAndRetry->retryPurpose,
                                            applyAndRetry->decision.retryTiming, surfaceProofReason, std::nullopt));
}

HostTextMutationCommitRetryContext RuntimeAutocompleteCoordinator::surfaceOnlyRetryContext(
    const std::optional<RuntimeHostTextMutationReadRetryState>& currentRetryState, HostTextMutationRetryReason reason,
    const RuntimeAutocompleteRefreshPurpose& purpose,
    const std::optional<AutocompleteFullContextRecoveryObligation>& fullContextRecoveryObligation) {
    return HostTextMutationCommitRetryContext{.currentRetryState = currentRetryState,
                                              .reason = reason,
                                              .purpose = purpose,
                                              .readIntent = RuntimeAutocompleteRefreshReadIntent::surfaceOnly,
                                              .firstSurfaceAcquisitionRetryCount = 0,
                                              .fullContextRecoveryObligation = fullContextRecoveryObligation,
                                              .writingProjectionLeaseRevalidationRequirement = std::nullopt};
}

RuntimeAutocompleteCoordinator::RefreshRequest
RuntimeAutocompleteCoordinator::surfaceOnlyRetryRequest(
    int32_t processIdentifier, std::string reason, RuntimeAutocompleteRefreshPurpose purpose,
    AutocompleteSurfaceRefreshRetryTiming timing, std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
    std::optional<AutocompleteFullContextRecoveryObligation> obligation) {
    return RefreshRequest{.processIdentifier = processIdentifier,
                          .reason = std::move(reason),
                          .purpose = std::move(purpose),
                          .timing = timing,
                          .surfaceProofReason = surfaceProofReason,
                          .readIntent = RuntimeAutocompleteRefreshReadIntent::surfaceOnly,
                          .firstSurfaceAcquisitionRetryCount = 0,
                          .hostTextMutationReadRetryState = std::nullopt,
                          .fullContextRecoveryObligation = std::move(obligation),
                          .writingProjectionLeaseRevalidationRequirement = std::nullopt};
}

// Re-proving a visible surface when something other than typing may have moved or changed its
// field: the surface is read at once, outside the scheduled refresh road, weighed against the
// pending refresh, judged by the pipeline's text, placement and geometry stages, and applied as
// the new proof; or retried, held, escalated to a full-context read, or withdrawn.

Async<void> RuntimeAutocompleteCoordinator::refreshVisibleSurfaceProof(int32_t processIdentifier,
                                                                       RuntimeSurfaceProofRefreshReason reason,
                                                                       ShouldContinue shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    using Read = RuntimeHostTextMutationFencedReadResult<std::optional<SuggestionSurfaceState>>;
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    const int32_t process = processIdentifier;
    if (!shouldContinue() || !hostObservationIsCurrent_(process)) co_return;
    // The caller's await keeps the coordinator alive to the end of the road.
    std::shared_ptr<RuntimeAutocompleteCoordinator> self = this->shared_from_this();
    if (!co_await beginVisibleSurfaceProofRefresh(process, reason, shouldContinue)) co_return;

    std::shared_ptr<RuntimeAutocompleteEngine> engine = engine_;
    const std::optional<SuggestionSurfaceState> previousProof = engine->currentSurfaceProof();
    if (!previousProof) {
        recordSurfaceProof(".firstAcquisition");
        co_await refresh(process, std::string("surfaceProofRefreshFirstAcquisition"), Purpose::surfaceProof(), 0, reason,
                         RuntimeAutocompleteRefreshReadIntent::pipelinePreferred, true, std::nullopt, std::nullopt, std::nullopt,
                         shouldContinue);
        co_return;
    }
    const SuggestionSurfaceState previous = *previousProof;

    std::optional<AXUIElement> root;
    if (activeProcessIdentifier_() == process) root = rootProvider_(process);
    if (!root) {
        recordSurfaceProof(".rootMissing");
        if (shouldContinue()) {
            ResetRuntime resetRuntime = resetRuntime_;
            std::optional<std::string> surfaceID = previous.surfaceID;
            co_await resetRuntime(std::move(surfaceID), std::string("surfaceProofRefreshRootMissing"));
        }
        co_return;
    }

    const uint64_t revisionId = makeRevisionId_();
    const Read read = readSuggestionSurface(root, revisionId, process, "surfaceProofRefresh");
    if (isCurrentTaskCancelled() || !shouldContinue() || !hostObservationIsCurrent_(process)) co_return;
    if (const auto* deferred = read.as<Read::Deferred>()) {
        scheduleSurfaceProofHostTextMutationRetry(process, deferred->deferral.capturedGeneration,
                                                  HostTextMutationRetryReason::surfaceProofRead, reason, shouldContinue);
        co_return;
    }
    const auto& completed = *read.as<Read::Completed>();
    const std::optional<RuntimeHostTextMutationCommitFence> commitFence = completed.commitFence;
    if (!completed.value) {
        co_await handleVisibleSurfaceProofMissing(previous, process, reason, commitFence, shouldContinue);
        co_return;
    }

    const SuggestionSurfaceState surface = *completed.value;
    if (sameSuggestionString(surface.surfaceID, previous.surfaceID) && surface.revisionId < previous.revisionId) {
        recordSurfaceProof(".staleIgnored");
        co_return;
    }
    recordSurfaceProof(".surfaceRead");
    if (!co_await judgeVisibleSurfaceProof(previous, surface, process, reason, commitFence, shouldContinue)) co_return;
    co_await applyVisibleSurfaceProof(previous, surface, process, reason, commitFence, shouldContinue);
}

Async<bool> RuntimeAutocompleteCoordinator::beginVisibleSurfaceProofRefresh(int32_t process,
                                                                            RuntimeSurfaceProofRefreshReason reason,
                                                                            const ShouldContinue& shouldContinue) {
    using Reason = RuntimeSurfaceProofRefreshReason;
    using Kind = SurfaceProofPendingRefreshDecision::Kind;
    if (reason != Reason::viewportChanged) cancelPendingViewportFullContextRecovery();

    bool preempted = false;
    if (pendingRefresh_) {
        const SurfaceProofPendingRefreshDecision decision = surfaceProofPendingRefreshDecision(*pendingRefresh_, process, reason);
        switch (decision.kind) {
            case Kind::skip:
                recordSurfaceProof(".pendingRefreshSkipped");
                co_return false;
            case Kind::deferAfterPending:
                deferSurfaceProofRefreshAfterPending(pendingRefresh_->id, process, reason, decision.reason);
                co_return false;
            case Kind::preempt:
                recordSurfaceProof(reason == Reason::appSwitch           ? ".pendingRefreshPreemptedByAppSwitch"
                                   : reason == Reason::mouseFocusChanged ? ".pendingRefreshPreemptedByMouseFocus"
                                                                         : ".pendingRefreshPreempted");
                cancelPendingRefresh();
                preempted = true;
                break;
        }
    }

    std::shared_ptr<RuntimeAutocompleteEngine> engine = engine_;
    if (engine->shouldDeferSurfaceProofRefreshForPendingTextMutation()) {
        const bool bypasses = reason == Reason::hostTextSettled ||
                              (preempted && (reason == Reason::appSwitch || reason == Reason::mouseFocusChanged));
        if (!bypasses) {
            recordSurfaceProof(".skipped");
            co_return false;
        }
        recordSurfaceProof(".pendingTextMutationDeferBypassed");
    }

    if (!shouldContinue()) co_return false;
    co_await engine->beginSurfaceProofRefresh(shouldContinue);
    co_return !isCurrentTaskCancelled() && shouldContinue();
}

Async<void> RuntimeAutocompleteCoordinator::handleVisibleSurfaceProofMissing(
    const SuggestionSurfaceState& previous, int32_t process, RuntimeSurfaceProofRefreshReason reason,
    const std::optional<RuntimeHostTextMutationCommitFence>& commitFence, const ShouldContinue& shouldContinue) {
    using Action = AutocompleteSurfaceRefreshAction;
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    std::shared_ptr<RuntimeAutocompleteEngine> engine = engine_;
    recordSurfaceProof(".surfaceMissing");
    const uint64_t generationBefore = engine->fullContextReadRequestGeneration();
    const std::optional<AutocompleteSurfaceRefreshCommand> missing = co_await engine->surfaceReadMissingDecision(
        previous.surfaceID, std::string("surfaceProofRefreshSurfaceMissing"), commitFence, shouldContinue);
    if (!missing) {
        scheduleSurfaceProofHostTextMutationRetry(process, latestCapturedGeneration(process, commitFence),
                                                  HostTextMutationRetryReason::surfaceProofMissingDecision, reason,
                                                  shouldContinue);
        co_return;
    }
    if (!shouldContinue()) co_return;
    if (missing->action == Action::surfaceProofUnavailable && engine->fullContextReadRequestGeneration() > generationBefore) {
        // The session asked for the full context while it decided.
        recordSurfaceProof(".surfaceMissingFullContextEscalationRequested");
        if (isCurrentTaskCancelled() || !shouldContinue()) {
            recordSurfaceProof(".surfaceMissingFullContextEscalationSkipped");
            co_return;
        }
        std::optional<AutocompleteFullContextRecoveryObligation> obligation = engine->fullContextRecoveryObligation();
        co_await refresh(process, std::string("surfaceProofRefreshFullContextEscalation"), Purpose::fullContextRecovery(), 0,
                         reason, RuntimeAutocompleteRefreshReadIntent::pipelinePreferred, false, std::nullopt,
                         std::move(obligation), std::nullopt, shouldContinue);
        co_return;
    }
    if (missing->action == Action::retry) {
        scheduleRefresh(RefreshRequest{.processIdentifier = process,
                                       .reason = "surfaceProofRefreshSurfaceMissingRetry",
                                       .purpose = Purpose::textSettlement(false),
                                       .timing = missing->retryTiming,
                                       .surfaceProofReason = reason,
                                       .readIntent = RuntimeAutocompleteRefreshReadIntent::pipelinePreferred,
                                       .firstSurfaceAcquisitionRetryCount = 0,
                                       .hostTextMutationReadRetryState = std::nullopt,
                                       .fullContextRecoveryObligation = std::nullopt,
                                       .writingProjectionLeaseRevalidationRequirement = std::nullopt});
    }
    // Anything else: whatever the pipeline's decision changed stands.
}

SurfaceOnlyFullContextEscalationContext RuntimeAutocompleteCoordinator::visibleSurfaceProofEscalation(
    const SuggestionSurfaceState& previous, RuntimeSurfaceProofRefreshReason reason, uint64_t generationBeforeDecision) {
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    return SurfaceOnlyFullContextEscalationContext{.previous = previous,
                                                   .originalReason = std::string(name(reason)),
                                                   .originalPurpose = Purpose::surfaceProof(),
                                                   .fullContextRefreshReason = "surfaceProofRefreshFullContextEscalation",
                                                   .fullContextRefreshPurpose = Purpose::fullContextRecovery(),
                                                   .fullContextReadRequestGenerationBeforeApply = generationBeforeDecision,
                                                   .allowsEscalation = true};
}

Async<bool> RuntimeAutocompleteCoordinator::judgeVisibleSurfaceProof(
    const SuggestionSurfaceState& previous, const SuggestionSurfaceState& surface, int32_t process,
    RuntimeSurfaceProofRefreshReason reason, const std::optional<RuntimeHostTextMutationCommitFence>& commitFence,
    const ShouldContinue& shouldContinue) {
    using Action = AutocompleteSurfaceRefreshAction;
    using Plan = AcceptedSurfaceReadPlan;
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    std::shared_ptr<RuntimeAutocompleteEngine> engine = engine_;
    const std::optional<std::string> clearSurfaceID = previous.surfaceID;
    auto hostRetry = [&](HostTextMutationRetryReason retryReason, std::optional<uint64_t> capturedGeneration) {
        scheduleSurfaceProofHostTextMutationRetry(process, capturedGeneration, retryReason, reason, shouldContinue);
    };
    // What every stage's plan is carried out with.
    auto escalation = [&](uint64_t generationBeforeDecision) {
        return visibleSurfaceProofEscalation(previous, reason, generationBeforeDecision);
    };
    const std::optional<HostTextMutationCommitRetryContext> commitRetry =
        HostTextMutationCommitRetryContext{.currentRetryState = std::nullopt,
                                           .reason = HostTextMutationRetryReason::surfaceProofApply,
                                           .purpose = Purpose::surfaceProof(),
                                           .readIntent = RuntimeAutocompleteRefreshReadIntent::surfaceOnly,
                                           .firstSurfaceAcquisitionRetryCount = 0,
                                           .fullContextRecoveryObligation = std::nullopt,
                                           .writingProjectionLeaseRevalidationRequirement = std::nullopt};
    const std::optional<AutocompleteFullContextRecoveryObligation> noObligation;
    // `retryApplies`: a retry of this stage applies the surface first and reads it again once settled.
    auto stagePlan = [&](const AutocompleteSurfaceRefreshCommand& decision, SurfaceReadPlanDiagnosticKind kind,
                         const char* event, std::optional<std::string> diagnosticReason, const char* retryReason,
                         const Purpose& retryPurpose, bool retryApplies) -> Plan {
        SurfaceReadPlanDiagnostic diagnostic{.kind = kind,
                                             .event = event,
                                             .surface = surface,
                                             .previousSurface = previous,
                                             .reason = std::move(diagnosticReason)};
        switch (decision.action) {
            case Action::proceed: return Plan::apply();
            case Action::retry:
                return retryApplies ? Plan::applyAndRetry(decision, retryReason, retryPurpose, std::move(diagnostic))
                                    : Plan::retry(decision, retryReason, retryPurpose, std::move(diagnostic));
            case Action::holdCurrent: return Plan::holdCurrent(decision, std::move(diagnostic));
            case Action::surfaceProofUnavailable: return Plan::unavailable(decision, std::move(diagnostic));
        }
        return Plan::holdCurrent(decision, std::move(diagnostic));
    };

    {
        const std::optional<SurfaceOnlyFullContextEscalationContext> context =
            escalation(engine->fullContextReadRequestGeneration());
        const std::optional<AutocompleteSurfaceRefreshCommand> text = co_await engine->textMutationSurfaceReadDecision(
            surface, clearSurfaceID, std::string("surfaceProofTextMutationRead"), commitFence, shouldContinue);
        if (!text) {
            hostRetry(HostTextMutationRetryReason::surfaceProofTextDecision, latestCapturedGeneration(process, commitFence));
            co_return false;
        }
        if (!shouldContinue()) co_return false;
        const Plan plan = stagePlan(*text, SurfaceReadPlanDiagnosticKind::surfaceDecision, "textMutationStale",
                                    std::string(name(reason)), "surfaceProofTextMutationStaleRetry",
                                    Purpose::textSettlement(false), false);
        if (!co_await executeAcceptedSurfaceReadPlan(plan, process, reason, context, commitFence, commitRetry, noObligation,
                                                     shouldContinue)) {
            co_return false;
        }
    }
    {
        const std::optional<SurfaceOnlyFullContextEscalationContext> context =
            escalation(engine->fullContextReadRequestGeneration());
        const std::optional<AutocompleteSurfaceRefreshCommand> placement = co_await engine->placementReadinessDecision(
            surface, clearSurfaceID, std::string("surfaceProofPlacementReadiness"), commitFence, shouldContinue);
        if (!placement) {
            hostRetry(HostTextMutationRetryReason::surfaceProofPlacementDecision, latestCapturedGeneration(process, commitFence));
            co_return false;
        }
        if (!shouldContinue()) co_return false;
        const Plan plan = stagePlan(*placement, SurfaceReadPlanDiagnosticKind::surfaceProofPlacement, "placementNotReady",
                                    std::nullopt, "surfaceProofPlacementNotReadyRetry", Purpose::placementSettlement(true), true);
        if (!co_await executeAcceptedSurfaceReadPlan(plan, process, reason, context, commitFence, commitRetry, noObligation,
                                                     shouldContinue)) {
            co_return false;
        }
    }
    {
        const std::optional<SurfaceOnlyFullContextEscalationContext> context =
            escalation(engine->fullContextReadRequestGeneration());
        const std::optional<SuggestionSurfaceState> previousForGeometry = previous;
        const std::optional<AutocompleteSurfaceRefreshCommand> geometry = co_await engine->geometryStabilityDecision(
            previousForGeometry, surface, clearSurfaceID, std::string("surfaceProofGeometryUnstable"), commitFence, shouldContinue);
        if (!geometry) {
            hostRetry(HostTextMutationRetryReason::surfaceProofGeometryDecision, latestCapturedGeneration(process, commitFence));
            co_return false;
        }
        if (!shouldContinue()) co_return false;
        const Plan plan = stagePlan(*geometry, SurfaceReadPlanDiagnosticKind::surfaceProofGeometry, "geometryUnstable",
                                    std::nullopt, "surfaceProofGeometryUnstableRetry", Purpose::geometrySettlement(true), false);
        if (!co_await executeAcceptedSurfaceReadPlan(plan, process, reason, context, commitFence, commitRetry, noObligation,
                                                     shouldContinue)) {
            co_return false;
        }
    }
    co_return true;
}

Async<void> RuntimeAutocompleteCoordinator::applyVisibleSurfaceProof(
    const SuggestionSurfaceState& previous, const SuggestionSurfaceState& surface, int32_t process,
    RuntimeSurfaceProofRefreshReason reason, const std::optional<RuntimeHostTextMutationCommitFence>& commitFence,
    const ShouldContinue& shouldContinue) {
    if (!shouldContinue()) co_return;
    std::shared_ptr<RuntimeAutocompleteEngine> engine = engine_;
    const SurfaceOnlyFullContextEscalationContext applied =
        visibleSurfaceProofEscalation(previous, reason, engine->fullContextReadRequestGeneration());
    const StableWritingProjectionRefreshPolicy policy =
        RuntimeAutocompleteRefreshPurpose::surfaceProof().stableWritingProjectionRefreshPolicy(reason);
    const RuntimeAutocompletePipelineMutationResult result =
        co_await engine->refreshSurface(surface, policy, commitFence, shouldContinue);
    switch (result) {
        case RuntimeAutocompletePipelineMutationResult::committed:
            co_await requestSurfaceOnlyFullContextEscalationIfNeeded(surface, applied, process, reason, shouldContinue);
            co_return;
        case RuntimeAutocompletePipelineMutationResult::staleHostTextMutationFence:
            // The typing that overtook the apply, as the fence knows it now.
            scheduleSurfaceProofHostTextMutationRetry(process, HostTextMutationCaptureFence::latestGeneration(process),
                                                      HostTextMutationRetryReason::surfaceProofCommit, reason, shouldContinue);
            co_return;
        case RuntimeAutocompletePipelineMutationResult::skipped:
            co_return;
    }
}

void RuntimeAutocompleteCoordinator::scheduleSurfaceProofHostTextMutationRetry(
    int32_t processIdentifier, std::optional<uint64_t> capturedGeneration, HostTextMutationRetryReason reason,
    RuntimeSurfaceProofRefreshReason surfaceProofReason, const ShouldContinue& shouldContinue) {
    if (isCurrentTaskCancelled() || !shouldContinue()) return;
    scheduleHostTextMutationReadRetryIfNeeded(processIdentifier, capturedGeneration, std::nullopt, reason,
                                              RuntimeAutocompleteRefreshPurpose::surfaceProof(), surfaceProofReason,
                                              RuntimeAutocompleteRefreshReadIntent::pipelinePreferred, 0, std::nullopt,
                                              std::nullopt);
}

}  // namespace corvaline
