// The visible surface's proof: the read that re-proves a surface on screen outside the
// scheduled refresh road.

#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"

namespace corvaline {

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
    if (!shouldContinue() || !hostObservationIsCurrent(process)) co_return;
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
    if (activeProcessIdentifier() == process) root = preparedRoot(process);
    if (!root) {
        recordSurfaceProof(".rootMissing");
        if (shouldContinue()) {
            co_await resetRuntime(runtime_, previous.surfaceID, std::string("surfaceProofRefreshRootMissing"));
        }
        co_return;
    }

    const uint64_t revisionId = takeNextRevisionId();
    const Read read = readSuggestionSurface(root, revisionId, process, "surfaceProofRefresh");
    if (isCurrentTaskCancelled() || !shouldContinue() || !hostObservationIsCurrent(process)) co_return;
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
