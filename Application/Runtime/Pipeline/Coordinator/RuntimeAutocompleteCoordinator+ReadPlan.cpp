// The plan every read surface is accepted by: the engine's text, placement and geometry
// decisions, taken under the read's commit fence, made one plan and carried out.

#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"

namespace corvaline {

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

}  // namespace corvaline
