// The surface-only read plan: a refresh that reads only the surface of a field whose context the
// engine already holds, and the surface a Tab acceptance is made against.

#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"

namespace corvaline {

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
    if (isCurrentTaskCancelled() || !shouldContinue() || !hostObservationIsCurrent(process)) co_return false;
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
    if (!hostObservationIsCurrent(processIdentifier)) return std::nullopt;
    if (std::optional<SuggestionSurfaceState> proof = engine_->currentSurfaceProof();
        proof && canUseCurrentSurfaceForAcceptance(*proof)) {
        return proof;
    }
    if (activeProcessIdentifier() != processIdentifier || !root) return std::nullopt;
    const uint64_t revisionId = takeNextRevisionId();
    const auto read = readSuggestionSurface(root, revisionId, processIdentifier, "acceptance");
    // A read the fence defers is typing still on its way to the host: nothing to accept against.
    if (!hostObservationIsCurrent(processIdentifier)) return std::nullopt;
    const auto* completed = read.as<decltype(read)::Completed>();
    return completed ? completed->value : std::nullopt;
}

std::optional<SuggestionSurfaceState> RuntimeAutocompleteCoordinator::suggestionSurfaceForAcceptance(
    int32_t processIdentifier) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!hostObservationIsCurrent(processIdentifier)) return std::nullopt;
    if (std::optional<SuggestionSurfaceState> proof = engine_->currentSurfaceProof();
        proof && canUseCurrentSurfaceForAcceptance(*proof)) {
        return proof;
    }
    if (activeProcessIdentifier() != processIdentifier) return std::nullopt;
    return suggestionSurfaceForAcceptance(processIdentifier, preparedRoot(processIdentifier));
}

std::optional<SuggestionInteraction> RuntimeAutocompleteCoordinator::surfaceTextChangeInteraction(
    const std::optional<SuggestionSurfaceState>& before, const SuggestionSurfaceState& after) {
    if (!before || !sameSuggestionString(before->surfaceID, after.surfaceID) || before->revisionId >= after.revisionId) {
        return std::nullopt;
    }
    if (SuggestionTextBytes::equals(before->draft, after.draft)) return std::nullopt;
    return SuggestionInteraction::surfaceTextChanged(*before, after);
}

}  // namespace corvaline
