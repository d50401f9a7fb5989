// The roads back to the full context after surface-only reads.

#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"

#include "Application/Runtime/App/RuntimeApp.h"

namespace corvaline {

// The three roads to the full context after surface-only reads: a surface-only read that found
// no surface recovers once with the contracts; a surface-only apply that leaves the reused
// context unproven escalates to a full-context refresh; and an open full-context recovery
// obligation is read, after viewport changes only once the view has been still for the quiet
// period.

Async<SurfaceOnlyContractRecoveryResult> RuntimeAutocompleteCoordinator::recoverSurfaceOnlyWithContracts(
    int32_t processIdentifier, std::optional<AXUIElement> root, uint64_t revisionId, SuggestionSurfaceState previousSuggestionSurface,
    RuntimeAutocompleteRefreshPurpose purpose, std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
    std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState,
    std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation, ShouldContinue shouldContinue) {
    using Result = SurfaceOnlyContractRecoveryResult;
    using Read = RuntimeHostTextMutationFencedReadResult<ContractsReadResult>;
    const int32_t process = processIdentifier;
    if (!shouldContinue()) co_return Result::abandoned();

    const Read read = co_await readContracts(root, revisionId, process, std::string("surfaceOnlyRecovery"));
    if (isCurrentTaskCancelled() || !shouldContinue() || !hostObservationIsCurrent(process)) co_return Result::abandoned();
    if (const auto* deferred = read.as<Read::Deferred>()) {
        co_return Result::hostTextMutationDeferred(deferred->deferral.capturedGeneration);
    }
    const auto& completed = *read.as<Read::Completed>();
    if (isCurrentTaskCancelled() || !shouldContinue()) co_return Result::abandoned();
    const auto* available = completed.value.as<ContractsReadResult::Available>();
    if (!available) co_return Result::contractsUnavailable();
    const Contracts contracts = available->contracts;
    const std::optional<RuntimeHostTextMutationCommitFence> commitFence = completed.commitFence;
    record(".contractsRead");

    ShouldContinue applyGate = [weak = this->weak_from_this(), process, shouldContinue] {
        if (!shouldContinue()) return false;
        std::shared_ptr<RuntimeAutocompleteCoordinator> alive = weak.lock();
        return alive && alive->validatePretypingWritingContextBeforeApply(process, "surfaceOnlyRecovery");
    };
    if (!applyGate()) co_return Result::abandoned();
    const HostTextMutationCommitRetryContext retry{.currentRetryState = hostTextMutationReadRetryState,
                                                   .reason = HostTextMutationRetryReason::contractsSurfaceDecision,
                                                   .purpose = purpose,
                                                   .readIntent = RuntimeAutocompleteRefreshReadIntent::surfaceOnly,
                                                   .firstSurfaceAcquisitionRetryCount = 0,
                                                   .fullContextRecoveryObligation = fullContextRecoveryObligation,
                                                   .writingProjectionLeaseRevalidationRequirement = std::nullopt};
    const SuggestionSurfaceState readSurface = contracts.suggestionSurface;
    std::optional<std::string> clearSurfaceID = previousSuggestionSurface.surfaceID;
    std::optional<SuggestionSurfaceState> previous = previousSuggestionSurface;
    const std::optional<AcceptedSurfaceReadPlan> plan =
        co_await acceptedFullContractsSurfaceReadPlan(readSurface, process, clearSurfaceID, previous, false, surfaceProofReason,
                                                      commitFence, retry, applyGate);
    if (!plan) co_return Result::abandoned();

    std::optional<SuggestionInteraction> interaction = surfaceTextChangeInteraction(previous, readSurface);
    if (interaction) record(".surfaceTextChanged");
    if (isCurrentTaskCancelled() || !applyGate()) co_return Result::abandoned();
    record(".forwarded");
    const RuntimeAutocompletePipelineMutationResult result =
        co_await updateSessionWithFullRead(app_, engine_, contracts, std::move(interaction), commitFence, applyGate);
    switch (result) {
        case RuntimeAutocompletePipelineMutationResult::committed:
            scheduleFullContractsSurfaceReadRetryIfNeeded(*plan, process, surfaceProofReason, applyGate);
            co_return Result::applied();
        case RuntimeAutocompletePipelineMutationResult::staleHostTextMutationFence:
            if (isCurrentTaskCancelled() || !applyGate()) co_return Result::abandoned();
            // The retry waits for the typing that overtook the commit, not the one the read saw.
            co_return Result::hostTextMutationDeferred(HostTextMutationCaptureFence::latestGeneration(process));
        case RuntimeAutocompletePipelineMutationResult::skipped:
            co_return Result::abandoned();
    }
    co_return Result::abandoned();
}

Async<void> RuntimeAutocompleteCoordinator::requestSurfaceOnlyFullContextEscalationIfNeeded(
    SuggestionSurfaceState after, SurfaceOnlyFullContextEscalationContext context, int32_t processIdentifier,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, ShouldContinue shouldContinue) {
    using Kind = SurfaceOnlyFullContextEscalationDecision::Kind;
    const SurfaceOnlyFullContextEscalationDecision decision =
        surfaceOnlyFullContextEscalationDecision(after, context.previous, context.originalPurpose,
                                                 context.fullContextReadRequestGenerationBeforeApply, context.allowsEscalation,
                                                 shouldContinue);
    if (decision.kind == Kind::skip) {
        record(".surfaceOnlyFullContextEscalationSkipped");
        co_return;
    }
    record(".surfaceOnlyFullContextEscalationRequested");
    if (isCurrentTaskCancelled() || !shouldContinue()) {
        record(".surfaceOnlyFullContextEscalationSkipped");
        co_return;
    }
    scheduleSurfaceOnlyFullContextEscalation(after, processIdentifier, context.fullContextRefreshReason,
                                             context.fullContextRefreshPurpose, surfaceProofReason);
}

SurfaceOnlyFullContextEscalationDecision RuntimeAutocompleteCoordinator::surfaceOnlyFullContextEscalationDecision(
    const SuggestionSurfaceState& after, const std::optional<SuggestionSurfaceState>& previous,
    const RuntimeAutocompleteRefreshPurpose& originalPurpose, uint64_t fullContextReadRequestGenerationBeforeApply,
    bool allowsEscalation, const ShouldContinue& shouldContinue) const {
    using Decision = SurfaceOnlyFullContextEscalationDecision;
    if (isCurrentTaskCancelled()) return Decision::skip("taskCancelled");
    if (!shouldContinue()) return Decision::skip("staleGenerationOrProcess");
    if (!allowsEscalation) return Decision::skip("recursiveGuard");
    if (engine_->preferredReadScope() != AutocompleteReadScope::fullContext) {
        return Decision::skip("preferredScopeStillSurfaceOnly");
    }
    const std::optional<SuggestionSurfaceState> proof = engine_->currentSurfaceProof();
    if (!proof) return Decision::request("missingCurrentSurfaceProof");
    if (!sameSuggestionString(proof->surfaceID, after.surfaceID)) return Decision::request("currentProofSurfaceMismatch");
    if (!SuggestionTextBytes::equals(proof->draft, after.draft)) return Decision::request("currentProofDraftMismatch");
    if (proof->revisionId < after.revisionId) return Decision::request("currentProofStaleRevision");
    if (!canUseCurrentSurfaceForAcceptance(*proof)) return Decision::request("currentProofCannotProduceSuggestions");
    if (shouldRequestFullContextForValidSurfaceOnlyRead(originalPurpose, fullContextReadRequestGenerationBeforeApply, previous,
                                                        after)) {
        return Decision::request("preferredFullContextWithValidSurfaceProof");
    }
    return Decision::skip("validSurfaceOnlyReadKeepsStableContext");
}

bool RuntimeAutocompleteCoordinator::shouldRequestFullContextForValidSurfaceOnlyRead(
    const RuntimeAutocompleteRefreshPurpose& originalPurpose, uint64_t fullContextReadRequestGenerationBeforeApply,
    const std::optional<SuggestionSurfaceState>& previous, const SuggestionSurfaceState& surface) const {
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    if (previous && !sameSuggestionString(previous->surfaceID, surface.surfaceID)) return true;
    const bool reusesContext = originalPurpose.is<Purpose::TextMutation>() ||
                               (originalPurpose.is<Purpose::TextSettlement>() && originalPurpose.preservesStableWritingProjection());
    if (!reusesContext) return true;
    // Typing keeps its context unless the apply itself made the pipeline ask for the full one.
    return engine_->fullContextReadRequestGeneration() > fullContextReadRequestGenerationBeforeApply;
}

void RuntimeAutocompleteCoordinator::scheduleSurfaceOnlyFullContextEscalation(
    const SuggestionSurfaceState& after, int32_t processIdentifier, std::string reason, RuntimeAutocompleteRefreshPurpose purpose,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason) {
    const int32_t process = processIdentifier;
    if (activeProcessIdentifier() != process) {
        record(".surfaceOnlyFullContextEscalationSkipped");
        return;
    }
    if (surfaceProofReason == RuntimeSurfaceProofRefreshReason::viewportChanged) {
        if (std::optional<AutocompleteFullContextRecoveryObligation> obligation = engine_->fullContextRecoveryObligation();
            obligation && sameSuggestionString(obligation->surfaceID, after.surfaceID)) {
            scheduleViewportFullContextRecovery(*obligation, process, std::move(reason), std::move(purpose),
                                                RuntimeSurfaceProofRefreshReason::viewportChanged);
            return;
        }
    }
    scheduleOrDeferBehindExecutingRefresh(
        fullContextFollowUpRequest(process, std::move(reason), std::move(purpose), surfaceProofReason,
                                   RuntimeAutocompleteRefreshReadIntent::pipelinePreferred, std::nullopt),
        ".surfaceOnlyFullContextEscalationDeferred", ".surfaceOnlyFullContextEscalationScheduled");
}

void RuntimeAutocompleteCoordinator::scheduleOrDeferBehindExecutingRefresh(RefreshRequest request,
                                                                           std::string_view deferredEvent,
                                                                           std::string_view scheduledEvent) {
    if (pendingRefresh_ && pendingRefresh_->isExecuting && pendingRefresh_->processIdentifier == request.processIdentifier) {
        // Held back with the revalidation a full-context read would carry; scheduling adds it itself.
        request.writingProjectionLeaseRevalidationRequirement = effectiveWritingProjectionLeaseRevalidationRequirement(
            std::nullopt, request.processIdentifier, AutocompleteReadScope::fullContext);
        pendingRefresh_->deferredRefresh = mergeDeferredRefresh(pendingRefresh_->deferredRefresh, request);
        record(deferredEvent);
        return;
    }
    record(scheduledEvent);
    scheduleRefresh(std::move(request));
}

void RuntimeAutocompleteCoordinator::scheduleViewportFullContextRecovery(
    const AutocompleteFullContextRecoveryObligation& obligation, int32_t processIdentifier, std::string reason,
    RuntimeAutocompleteRefreshPurpose purpose, std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason) {
    if (pendingViewportFullContextRecovery_ && pendingViewportFullContextRecovery_->task) {
        pendingViewportFullContextRecovery_->task->cancel();
    }
    std::weak_ptr<RuntimeAutocompleteCoordinator> weak = this->weak_from_this();
    Task<void> task = Task<void>::start([weak, obligation, processIdentifier, reason = std::move(reason), purpose = std::move(purpose),
                                         surfaceProofReason, quiet = viewportFullContextRecoveryQuietPeriodNanoseconds_] {
        return runViewportFullContextRecovery(weak, obligation, processIdentifier, reason, purpose, surfaceProofReason, quiet);
    });
    pendingViewportFullContextRecovery_ =
        PendingViewportFullContextRecovery{.obligation = obligation, .processIdentifier = processIdentifier, .task = std::move(task)};
    record(".viewportFullContextRecoveryDeferred");
}

Async<void> RuntimeAutocompleteCoordinator::runViewportFullContextRecovery(
    std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator, AutocompleteFullContextRecoveryObligation obligation,
    int32_t processIdentifier, std::string reason, RuntimeAutocompleteRefreshPurpose purpose,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, uint64_t quietPeriodNanoseconds) {
    if (coordinator.expired()) co_return;
    if (!co_await sleepFor(std::chrono::nanoseconds(quietPeriodNanoseconds))) co_return;
    std::shared_ptr<RuntimeAutocompleteCoordinator> self = coordinator.lock();
    if (!self) co_return;
    auto& pending = self->pendingViewportFullContextRecovery_;
    if (!pending || pending->obligation != obligation || pending->processIdentifier != processIdentifier) co_return;
    pending.reset();
    if (self->activeProcessIdentifier() != processIdentifier || self->engine_->fullContextRecoveryObligation() != obligation) {
        self->record(".viewportFullContextRecoverySkipped");
        co_return;
    }
    self->record(".viewportFullContextRecoveryReleased");
    self->scheduleOrDeferBehindExecutingRefresh(
        fullContextFollowUpRequest(processIdentifier, std::move(reason), std::move(purpose), surfaceProofReason,
                                   RuntimeAutocompleteRefreshReadIntent::fullContext, obligation),
        ".viewportFullContextRecoveryQueued", ".viewportFullContextRecoveryScheduled");
}

void RuntimeAutocompleteCoordinator::cancelPendingViewportFullContextRecovery() {
    if (pendingViewportFullContextRecovery_ && pendingViewportFullContextRecovery_->task) {
        pendingViewportFullContextRecovery_->task->cancel();
    }
    pendingViewportFullContextRecovery_.reset();
}

void RuntimeAutocompleteCoordinator::scheduleTerminalFullContextRecoveryIfNeeded(
    const std::optional<AutocompleteFullContextRecoveryObligation>& supplied, int32_t processIdentifier,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, const SurfaceReadPlanDiagnostic& diagnostic) {
    const std::optional<AutocompleteFullContextRecoveryObligation> held = engine_->fullContextRecoveryObligation();
    const std::optional<AutocompleteFullContextRecoveryObligation> obligation = supplied ? supplied : held;
    if (!obligation) return;
    if (held != obligation || !sameSuggestionString(obligation->surfaceID, diagnostic.surface.surfaceID) ||
        activeProcessIdentifier() != processIdentifier) {
        return;
    }
    std::string reason = "terminalSurfaceReadHoldCurrentFullContextRecovery";
    if (surfaceProofReason == RuntimeSurfaceProofRefreshReason::viewportChanged) {
        scheduleViewportFullContextRecovery(*obligation, processIdentifier, std::move(reason),
                                            RuntimeAutocompleteRefreshPurpose::fullContextRecovery(), surfaceProofReason);
        return;
    }
    scheduleRefresh(fullContextFollowUpRequest(processIdentifier, std::move(reason),
                                               RuntimeAutocompleteRefreshPurpose::fullContextRecovery(), surfaceProofReason,
                                               RuntimeAutocompleteRefreshReadIntent::fullContext, obligation));
}

}  // namespace corvaline
