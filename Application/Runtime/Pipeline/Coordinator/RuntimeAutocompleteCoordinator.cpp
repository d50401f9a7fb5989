// The coordinator's life and its pending refresh: making it, the pretyping writing-context
// refresh, the scheduling of the one pending refresh and the first-surface acquisition rules. The
// writing projection's lease revalidation is +LeaseRevalidation.cpp, the roads back to the full
// context +FullContextRecovery.cpp; the refresh run and its reads +Refresh.cpp (the full read),
// +SurfaceOnlyRead.cpp, +ReadPlan.cpp (the plan every read surface is accepted by) and
// +VisibleSurfaceProof.cpp.

#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"

namespace corvaline {

std::shared_ptr<RuntimeAutocompleteCoordinator> RuntimeAutocompleteCoordinator::make(Arguments arguments) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto coordinator = std::make_shared<RuntimeAutocompleteCoordinator>(Private{}, std::move(arguments));
    std::weak_ptr<RuntimeAutocompleteCoordinator> weak = coordinator;
    coordinator->engine_->setWritingProjectionLeaseExpirationHandler(
        [weak](const WritingProjectionLeaseRevalidationRequirement& requirement) {
            if (std::shared_ptr<RuntimeAutocompleteCoordinator> alive = weak.lock()) {
                alive->writingProjectionLeaseDidExpire(requirement);
            }
        });
    return coordinator;
}

RuntimeAutocompleteCoordinator::RuntimeAutocompleteCoordinator(Private, Arguments arguments)
    : app_(std::move(arguments.app)),
      engine_(std::move(arguments.engine)),
      diagnosticNamespace_(std::move(arguments.diagnosticNamespace)),
      appBundleId_(std::move(arguments.appBundleId)),
      runtime_(std::move(arguments.runtime)),
      defaultRefreshDelayNanoseconds_(
          std::max(arguments.defaultRefreshDelayNanoseconds, settlementPolicy().minimumRetryDelayNanoseconds())),
      firstSurfaceAcquisitionRetryLimit_(std::max(
          {arguments.firstSurfaceAcquisitionRetryLimit, settlementPolicy().firstSurfaceAcquisitionRetryLimit(), int64_t{0}})),
      viewportFullContextRecoveryQuietPeriodNanoseconds_(settlementPolicy().viewportFullContextRecoveryQuietPeriodNanoseconds()) {}

const AutocompleteSurfaceSettlementPolicy& RuntimeAutocompleteCoordinator::settlementPolicy() {
    return AutocompleteSurfaceSettlementPolicy::premium();
}

Async<void> RuntimeAutocompleteCoordinator::resetRuntime(std::weak_ptr<RuntimeAutocompleteCoordinatorOwner> runtime,
                                                         std::optional<std::string> surfaceID, std::string reason) {
    if (const std::shared_ptr<RuntimeAutocompleteCoordinatorOwner> alive = runtime.lock()) {
        co_await alive->resetRuntime(std::move(surfaceID), std::move(reason));
    }
}

// The pretyping writing-context refresh: when the user moves to another conversation, message or
// section before typing, the new context is read at once, and the adapter's validation of that
// boundary gates every apply for the process for as long as it stays installed.

Async<bool> RuntimeAutocompleteCoordinator::refreshPretypingWritingContext(
    int32_t processIdentifier, std::string reason, std::function<bool()> validateBeforeApply, ShouldContinue shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!shouldContinue() || activeProcessIdentifier() != processIdentifier) {
        record(".pretypingWritingContextSkipped");
        co_return false;
    }
    pretypingWritingContextValidation_ = PretypingWritingContextValidation(processIdentifier, std::move(validateBeforeApply));
    // A refresh of the old context must not apply over the new one.
    cancelPendingRefresh();
    record(".pretypingWritingContextStarted");
    // The caller's await keeps the coordinator alive to the end of the refresh.
    std::shared_ptr<RuntimeAutocompleteCoordinator> self = this->shared_from_this();
    const bool applied =
        co_await refresh(processIdentifier, std::move(reason), RuntimeAutocompleteRefreshPurpose::surfaceProof(), 0, std::nullopt,
                         RuntimeAutocompleteRefreshReadIntent::fullContext, false, std::nullopt, std::nullopt, std::nullopt,
                         std::move(shouldContinue));
    record(".pretypingWritingContextCompleted");
    co_return applied;
}

bool RuntimeAutocompleteCoordinator::validatePretypingWritingContextBeforeApply(int32_t processIdentifier,
                                                                                std::string_view reason) const {
    (void)reason;
    if (!pretypingWritingContextValidation_ || pretypingWritingContextValidation_->first != processIdentifier) return true;
    // A copy: the validation may clear or replace itself.
    const std::function<bool()> validation = pretypingWritingContextValidation_->second;
    if (validation()) return true;
    record(".pretypingWritingContextValidationRejected");
    return false;
}

void RuntimeAutocompleteCoordinator::clearPretypingWritingContextValidation(int32_t processIdentifier) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (pretypingWritingContextValidation_ && pretypingWritingContextValidation_->first == processIdentifier) {
        pretypingWritingContextValidation_.reset();
    }
}

// The coordinator's one pending refresh: dropping, holding back, merging, coalescing or replacing
// requests against it; the refresh task; completion; and the first-surface acquisition rules.

void RuntimeAutocompleteCoordinator::scheduleRefresh(RefreshRequest request) {
    CORVALINE_ASSERT_MAIN_THREAD();
    using Intent = RuntimeAutocompleteRefreshReadIntent;
    const int32_t process = request.processIdentifier;
    if (holdsBehindViewportReread(request)) return;

    const bool hasPreviousSurface = engine_->currentSurfaceProof().has_value();
    const AutocompleteReadScope preferred = engine_->preferredReadScope();
    const EffectiveRefresh first = effectiveRefresh(request, request.readIntent, preferred, hasPreviousSurface);
    const ScheduledDelay delay = scheduledDelay(request);
    const RuntimeAutocompleteRefreshPriority requestPriority = priority(request.purpose);

    if (pendingRefresh_ && shouldDeferUntilExecutingFirstSurfaceAcquisitionCompletes(*pendingRefresh_, process, request.purpose)) {
        RefreshRequest held = request;
        held.firstSurfaceAcquisitionRetryCount = first.retryCount;
        held.hostTextMutationReadRetryState = first.retryState;
        held.writingProjectionLeaseRevalidationRequirement = first.requirement;
        pendingRefresh_->deferredRefresh = mergeDeferredRefresh(pendingRefresh_->deferredRefresh, held);
        record(".coalesced");
        return;
    }

    const bool pendingForProcess = pendingRefresh_ && pendingRefresh_->processIdentifier == process;
    Intent intent = request.readIntent;
    if (pendingForProcess) intent = RuntimeAutocompleteRefreshMergePolicy::mergedReadIntent(pendingRefresh_->readIntent, intent);
    EffectiveRefresh second = effectiveRefresh(request, intent, preferred, hasPreviousSurface);
    if (pendingForProcess && pendingRefresh_->writingProjectionLeaseRevalidationRequirement == second.requirement &&
        pendingRefresh_->hostTextMutationReadRetryState) {
        second.retryState = combinedRetryState(second.retryState, pendingRefresh_->hostTextMutationReadRetryState);
    }
    if (pendingForProcess && mergesIntoPendingRefresh(request, intent, second, delay.nanoseconds, requestPriority)) return;
    replacePendingRefresh(std::move(request), intent, second, delay, requestPriority);
}

bool RuntimeAutocompleteCoordinator::holdsBehindViewportReread(const RefreshRequest& request) {
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    // A viewport re-read that waits runs first; recovery after viewport changes has its own road.
    if (request.fullContextRecoveryObligation) {
        if (pendingRefresh_ && !pendingRefresh_->isExecuting && pendingRefresh_->processIdentifier == request.processIdentifier &&
            pendingRefresh_->surfaceProofReason == RuntimeSurfaceProofRefreshReason::viewportChanged &&
            pendingRefresh_->readIntent == RuntimeAutocompleteRefreshReadIntent::surfaceOnly) {
            record(".viewportFullContextRecoveryHeld");
            return true;
        }
    } else if (request.purpose.is<Purpose::TextMutation>() || request.purpose.is<Purpose::Acceptance>()) {
        cancelPendingViewportFullContextRecovery();
    }
    return false;
}

RuntimeAutocompleteCoordinator::EffectiveRefresh RuntimeAutocompleteCoordinator::effectiveRefresh(
    const RefreshRequest& request, RuntimeAutocompleteRefreshReadIntent intent, AutocompleteReadScope preferred,
    bool hasPreviousSurface) {
    const int32_t process = request.processIdentifier;
    const AutocompleteReadScope scope = effectiveScope(intent, preferred, hasPreviousSurface);
    EffectiveRefresh effective;
    effective.requirement =
        effectiveWritingProjectionLeaseRevalidationRequirement(request.writingProjectionLeaseRevalidationRequirement, process, scope);
    effective.retryCount = effectiveFirstSurfaceAcquisitionRetryCount(
        request.firstSurfaceAcquisitionRetryCount, request.writingProjectionLeaseRevalidationRequirement, effective.requirement,
        process);
    // Retry progress belongs to the requirement it was made under.
    if (effective.requirement == request.writingProjectionLeaseRevalidationRequirement) {
        effective.retryState = request.hostTextMutationReadRetryState;
    }
    return effective;
}

RuntimeAutocompleteCoordinator::ScheduledDelay RuntimeAutocompleteCoordinator::scheduledDelay(const RefreshRequest& request) const {
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    const uint64_t d = defaultRefreshDelayNanoseconds_;
    ScheduledDelay delay;
    if (request.purpose.isDisplaySettlement()) {
        const auto kind = request.purpose.is<Purpose::PlacementSettlement>() ? DisplaySettlementRetryKind::placement
                                                                             : DisplaySettlementRetryKind::geometry;
        const bool beginsEpisode = kind == DisplaySettlementRetryKind::placement
                                       ? request.purpose.as<Purpose::PlacementSettlement>()->beginsEpisode
                                       : request.purpose.as<Purpose::GeometrySettlement>()->beginsEpisode;
        int64_t attempt = 1;
        if (!beginsEpisode && displaySettlementRetryState_ &&
            displaySettlementRetryState_->processIdentifier == request.processIdentifier &&
            displaySettlementRetryState_->kind == kind) {
            attempt = displaySettlementRetryState_->attempt + 1;
        }
        delay.nanoseconds = RuntimeAutocompleteRefreshDelayPolicy::displaySettlementDelay(attempt, request.timing, d);
        delay.episode = DisplaySettlementRetryState{.processIdentifier = request.processIdentifier, .kind = kind, .attempt = attempt};
    } else if (request.purpose.is<Purpose::TextMutation>() || request.purpose.is<Purpose::Acceptance>() ||
               request.purpose.is<Purpose::FullContextRecovery>()) {
        delay.nanoseconds = 0;
    } else {
        delay.nanoseconds = request.timing == AutocompleteSurfaceRefreshRetryTiming::typingFlow ? 0 : d;
    }
    // A read that typing overtook gives the host time to catch up, whatever the timing.
    if (request.hostTextMutationReadRetryState) delay.nanoseconds = std::max(delay.nanoseconds, d);
    return delay;
}

bool RuntimeAutocompleteCoordinator::mergesIntoPendingRefresh(const RefreshRequest& request,
                                                              RuntimeAutocompleteRefreshReadIntent intent,
                                                              const EffectiveRefresh& effective, uint64_t delayNanoseconds,
                                                              RuntimeAutocompleteRefreshPriority priority) {
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    if (pendingRefresh_->isExecuting || pendingRefresh_->writingProjectionLeaseRevalidationRequirement != effective.requirement ||
        pendingRefresh_->firstSurfaceAcquisitionRetryCount != effective.retryCount) {
        return false;
    }
    PendingRuntimeAutocompleteRefresh& pending = *pendingRefresh_;
    const bool sameRequest = pending.reason == request.reason && pending.purpose == request.purpose &&
                             pending.timing == request.timing &&
                             pending.hostTextMutationReadRetryState == request.hostTextMutationReadRetryState &&
                             pending.fullContextRecoveryObligation == request.fullContextRecoveryObligation;
    const bool merges = rawValue(pending.priority) > rawValue(priority) ||
                        (pending.priority == priority && pending.surfaceProofReason == request.surfaceProofReason &&
                         (delayNanoseconds >= pending.delayNanoseconds || sameRequest));
    if (!merges) return false;
    pending.readIntent = intent;
    pending.writingProjectionLeaseRevalidationRequirement = effective.requirement;
    if (request.fullContextRecoveryObligation && !pending.purpose.is<Purpose::TextMutation>() &&
        !pending.purpose.is<Purpose::Acceptance>()) {
        pending.fullContextRecoveryObligation = request.fullContextRecoveryObligation;
    }
    record(".coalesced");
    return true;
}

void RuntimeAutocompleteCoordinator::replacePendingRefresh(RefreshRequest request, RuntimeAutocompleteRefreshReadIntent intent,
                                                           const EffectiveRefresh& effective, const ScheduledDelay& delay,
                                                           RuntimeAutocompleteRefreshPriority priority) {
    const int32_t process = request.processIdentifier;
    const bool replaces = pendingRefresh_.has_value();
    if (replaces && pendingRefresh_->task) pendingRefresh_->task->cancel();
    refreshGeneration_ = nextGeneration(refreshGeneration_);
    displaySettlementRetryState_ = delay.episode;
    const uint64_t id = takeGeneration(nextPendingRefreshId_);
    const uint64_t generation = refreshGeneration_;
    std::weak_ptr<RuntimeAutocompleteCoordinator> weak = this->weak_from_this();
    Task<void> task = Task<void>::start([weak, id, generation, process, reason = request.reason, purpose = request.purpose,
                                         delay = delay.nanoseconds, surfaceProofReason = request.surfaceProofReason,
                                         retryCount = effective.retryCount, retryState = effective.retryState] {
        return runRefreshTask(weak, id, generation, process, reason, purpose, delay, surfaceProofReason, retryCount, retryState);
    });
    if (replaces) record(".replaced");
    pendingRefresh_ = PendingRuntimeAutocompleteRefresh{
        .id = id,
        .processIdentifier = process,
        .reason = std::move(request.reason),
        .purpose = std::move(request.purpose),
        .timing = request.timing,
        .delayNanoseconds = delay.nanoseconds,
        .priority = priority,
        .generation = generation,
        .surfaceProofReason = request.surfaceProofReason,
        .readIntent = intent,
        .firstSurfaceAcquisitionRetryCount = effective.retryCount,
        .hostTextMutationReadRetryState = effective.retryState,
        .fullContextRecoveryObligation = std::move(request.fullContextRecoveryObligation),
        .writingProjectionLeaseRevalidationRequirement = effective.requirement,
        .task = std::move(task),
        .isExecuting = false,
        .deferredRefresh = std::nullopt,
    };
}

Async<void> RuntimeAutocompleteCoordinator::runRefreshTask(
    std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator, uint64_t id, uint64_t generation, int32_t processIdentifier,
    std::string reason, RuntimeAutocompleteRefreshPurpose purpose, uint64_t delayNanoseconds,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, int64_t firstSurfaceAcquisitionRetryCount,
    std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState) {
    if (std::shared_ptr<RuntimeAutocompleteCoordinator> alive = coordinator.lock()) {
        alive->record(".scheduled");
    } else {
        co_return;
    }
    if (delayNanoseconds > 0) {
        co_await sleepFor(std::chrono::nanoseconds(delayNanoseconds));
    } else {
        // One turn of the main thread's other work.
        co_await withContinuation<void>([](Continuation<void> continuation) { continuation.resume(); });
    }
    if (isCurrentTaskCancelled()) co_return;
    std::shared_ptr<RuntimeAutocompleteCoordinator> self = coordinator.lock();
    if (!self) co_return;
    co_await self->runScheduledRefresh(id, generation, processIdentifier, std::move(reason), std::move(purpose),
                                       surfaceProofReason, firstSurfaceAcquisitionRetryCount,
                                       std::move(hostTextMutationReadRetryState));
}

Async<void> RuntimeAutocompleteCoordinator::runScheduledRefresh(
    uint64_t id, uint64_t generation, int32_t processIdentifier, std::string reason, RuntimeAutocompleteRefreshPurpose purpose,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, int64_t firstSurfaceAcquisitionRetryCount,
    std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState) {
    if (!pendingRefresh_ || pendingRefresh_->id != id) co_return;
    if (pendingRefresh_->writingProjectionLeaseRevalidationRequirement &&
        !engine_->writingProjectionLeaseRevalidationIsRequired(*pendingRefresh_->writingProjectionLeaseRevalidationRequirement)) {
        record(".stableWritingProjectionLeaseRevalidationSkipped");
        finishPendingRefresh(id);
        co_return;
    }
    if (pendingRefresh_->fullContextRecoveryObligation &&
        engine_->fullContextRecoveryObligation() != pendingRefresh_->fullContextRecoveryObligation) {
        record(".fullContextRecoveryObligationSkipped");
        finishPendingRefresh(id);
        co_return;
    }
    pendingRefresh_->isExecuting = true;
    ShouldContinue shouldContinue = currentnessCheck(generation, processIdentifier);
    const RuntimeAutocompleteRefreshReadIntent readIntent = pendingRefresh_->readIntent;
    std::optional<AutocompleteFullContextRecoveryObligation> obligation = pendingRefresh_->fullContextRecoveryObligation;
    std::optional<WritingProjectionLeaseRevalidationRequirement> requirement =
        pendingRefresh_->writingProjectionLeaseRevalidationRequirement;
    const bool applied = co_await refresh(processIdentifier, reason, std::move(purpose), firstSurfaceAcquisitionRetryCount,
                                          surfaceProofReason, readIntent, true, std::move(hostTextMutationReadRetryState),
                                          std::move(obligation), std::move(requirement), shouldContinue);
    if (shouldContinue() && applied) {
        if (const std::shared_ptr<RuntimeAutocompleteCoordinatorOwner> runtime = runtime_.lock()) {
            co_await runtime->refreshDidComplete(processIdentifier, reason);
        }
    } else {
        record(".completionSkipped");
    }
    finishPendingRefresh(id);
}

void RuntimeAutocompleteCoordinator::finishPendingRefresh(uint64_t id) {
    if (!pendingRefresh_ || pendingRefresh_->id != id) return;
    std::optional<RefreshRequest> held = std::move(pendingRefresh_->deferredRefresh);
    pendingRefresh_.reset();
    if (held && activeProcessIdentifier() == held->processIdentifier && deferredWritingProjectionLeaseWorkIsCurrent(*held)) {
        scheduleRefresh(std::move(*held));
    }
    resumePendingWritingProjectionLeaseRevalidationIfNeeded();
}

void RuntimeAutocompleteCoordinator::cancelPendingRefresh() {
    CORVALINE_ASSERT_MAIN_THREAD();
    cancelPendingViewportFullContextRecovery();
    refreshGeneration_ = nextGeneration(refreshGeneration_);
    if (pendingRefresh_ && pendingRefresh_->task) pendingRefresh_->task->cancel();
    pendingRefresh_.reset();
    displaySettlementRetryState_.reset();
}

RuntimeAutocompleteCoordinator::ShouldContinue
RuntimeAutocompleteCoordinator::currentnessCheck(uint64_t generation, int32_t processIdentifier) {
    return [weak = this->weak_from_this(), generation, processIdentifier] {
        std::shared_ptr<RuntimeAutocompleteCoordinator> alive = weak.lock();
        return alive && alive->refreshGeneration_ == generation && alive->activeProcessIdentifier() == processIdentifier;
    };
}

std::optional<RuntimeHostTextMutationReadRetryState> RuntimeAutocompleteCoordinator::combinedRetryState(
    const std::optional<RuntimeHostTextMutationReadRetryState>& a, const std::optional<RuntimeHostTextMutationReadRetryState>& b) {
    if (!a) return b;
    if (!b) return a;
    if (a->capturedGeneration == b->capturedGeneration) {
        return RuntimeHostTextMutationReadRetryState{.capturedGeneration = a->capturedGeneration,
                                                     .attempt = std::max(a->attempt, b->attempt)};
    }
    return a->capturedGeneration > b->capturedGeneration ? a : b;
}

RuntimeAutocompleteCoordinator::RefreshRequest
RuntimeAutocompleteCoordinator::mergeDeferredRefresh(const std::optional<RefreshRequest>& existing,
                                                     const RefreshRequest& incoming) {
    if (!existing || existing->processIdentifier != incoming.processIdentifier) return incoming;
    auto viewportSurfaceOnly = [](const RefreshRequest& request) {
        return request.surfaceProofReason == RuntimeSurfaceProofRefreshReason::viewportChanged &&
               request.readIntent == RuntimeAutocompleteRefreshReadIntent::surfaceOnly;
    };
    if (existing->fullContextRecoveryObligation && viewportSurfaceOnly(incoming)) return incoming;
    if (incoming.fullContextRecoveryObligation && viewportSurfaceOnly(*existing)) return *existing;

    const bool incomingLeads = rawValue(priority(incoming.purpose)) >= rawValue(priority(existing->purpose));
    const RefreshRequest& leading = incomingLeads ? incoming : *existing;
    RefreshRequest merged = leading;
    merged.readIntent = RuntimeAutocompleteRefreshMergePolicy::mergedReadIntent(existing->readIntent, incoming.readIntent);
    const AutocompleteReadScope scope =
        effectiveScope(merged.readIntent, engine_->preferredReadScope(), engine_->currentSurfaceProof().has_value());
    std::optional<WritingProjectionLeaseRevalidationRequirement> requirement =
        effectiveWritingProjectionLeaseRevalidationRequirement(std::nullopt, incoming.processIdentifier, scope);
    if (!requirement) requirement = incoming.writingProjectionLeaseRevalidationRequirement;
    if (!requirement) requirement = existing->writingProjectionLeaseRevalidationRequirement;
    merged.writingProjectionLeaseRevalidationRequirement = requirement;
    merged.firstSurfaceAcquisitionRetryCount =
        requirement ? effectiveFirstSurfaceAcquisitionRetryCount(incoming.firstSurfaceAcquisitionRetryCount,
                                                                 incoming.writingProjectionLeaseRevalidationRequirement,
                                                                 requirement, incoming.processIdentifier)
                    : leading.firstSurfaceAcquisitionRetryCount;
    std::optional<RuntimeHostTextMutationReadRetryState> retryState;
    if (existing->writingProjectionLeaseRevalidationRequirement == requirement) retryState = existing->hostTextMutationReadRetryState;
    if (incoming.writingProjectionLeaseRevalidationRequirement == requirement) {
        retryState = combinedRetryState(retryState, incoming.hostTextMutationReadRetryState);
    }
    merged.hostTextMutationReadRetryState = retryState;
    return merged;
}

SurfaceProofPendingRefreshDecision RuntimeAutocompleteCoordinator::surfaceProofPendingRefreshDecision(
    const PendingRuntimeAutocompleteRefresh& pending, int32_t processIdentifier, RuntimeSurfaceProofRefreshReason reason) const {
    using Kind = SurfaceProofPendingRefreshDecision::Kind;
    using Reason = RuntimeSurfaceProofRefreshReason;
    auto decide = [](Kind kind, std::string text) { return SurfaceProofPendingRefreshDecision{.kind = kind, .reason = std::move(text)}; };
    if (pending.fullContextRecoveryObligation) {
        return decide(Kind::preempt, std::string(name(reason)) + "PreemptsTrailingFullContextRecovery");
    }
    const bool sameProcess = pending.processIdentifier == processIdentifier;
    const std::optional<Reason> pendingReason = pending.surfaceProofReason;
    switch (reason) {
        case Reason::appSwitch:
            if (!sameProcess) return decide(Kind::preempt, "appSwitchDifferentProcess");
            if (pendingReason == Reason::appSwitch) return decide(Kind::skip, "sameProcessAppSwitchSurfaceProofPending");
            if (pendingReason == Reason::mouseFocusChanged) return decide(Kind::preempt, "appSwitchSameProcessFocusPendingRefresh");
            return decide(Kind::preempt, "appSwitchSameProcessNonFocusPendingRefresh");
        case Reason::mouseFocusChanged:
            if (!sameProcess) return decide(Kind::preempt, "mouseFocusDifferentProcessPendingRefresh");
            if (pendingReason == Reason::appSwitch || pendingReason == Reason::mouseFocusChanged) {
                return decide(Kind::preempt, "mouseFocusSameProcessAppOrFocusPendingRefresh");
            }
            return decide(Kind::preempt, "mouseFocusSameProcessNonFocusPendingRefresh");
        case Reason::viewportChanged:
            if (!sameProcess) return decide(Kind::preempt, "viewportChangedDifferentProcess");
            if (pending.isExecuting) return decide(Kind::deferAfterPending, "viewportChangedAfterReadMayHaveStarted");
            return decide(Kind::skip, "pendingRefreshWillReadAfterViewportChange");
        case Reason::hostTextSettled:
            if (!sameProcess) return decide(Kind::preempt, "hostTextSettledDifferentProcess");
            if (pending.isExecuting) return decide(Kind::deferAfterPending, "hostTextSettledAfterReadMayHaveStarted");
            return decide(Kind::preempt, "hostTextSettledRequiresAuthoritativeRead");
        case Reason::caretMoved:
        case Reason::nonTextKeyCommand:
            return decide(Kind::skip, "conservativePendingRefreshSkip");
    }
    return decide(Kind::skip, "conservativePendingRefreshSkip");
}

void RuntimeAutocompleteCoordinator::deferSurfaceProofRefreshAfterPending(uint64_t pendingRefreshId,
                                                                          int32_t processIdentifier,
                                                                          RuntimeSurfaceProofRefreshReason reason,
                                                                          const std::string& deferReason) {
    (void)deferReason;
    if (!pendingRefresh_ || pendingRefresh_->id != pendingRefreshId) return;
    RefreshRequest request{.processIdentifier = processIdentifier,
                           .reason = reason == RuntimeSurfaceProofRefreshReason::hostTextSettled
                                         ? "surfaceProofRefreshHostTextSettled"
                                         : "surfaceProofRefreshViewportChanged",
                           .purpose = RuntimeAutocompleteRefreshPurpose::surfaceProof(),
                           .timing = AutocompleteSurfaceRefreshRetryTiming::typingFlow,
                           .surfaceProofReason = reason,
                           .readIntent = RuntimeAutocompleteRefreshReadIntent::surfaceOnly,
                           .firstSurfaceAcquisitionRetryCount = 0,
                           .hostTextMutationReadRetryState = std::nullopt,
                           .fullContextRecoveryObligation = std::nullopt,
                           .writingProjectionLeaseRevalidationRequirement = std::nullopt};
    pendingRefresh_->deferredRefresh = mergeDeferredRefresh(pendingRefresh_->deferredRefresh, request);
    recordSurfaceProof(".deferredAfterPendingRefresh");
}

// -------------------------------------------------------------------------------------------------
// First-surface acquisition. No proven surface: neither the run's previous surface nor the
// pipeline's current proof.

int64_t RuntimeAutocompleteCoordinator::effectiveFirstSurfaceAcquisitionRetryCount(
    int64_t requestedCount, const std::optional<WritingProjectionLeaseRevalidationRequirement>& requestRequirement,
    const std::optional<WritingProjectionLeaseRevalidationRequirement>& effectiveRequirement, int32_t processIdentifier) const {
    if (!effectiveRequirement) return requestedCount;
    const auto& pending = pendingWritingProjectionLeaseRevalidation_;
    if (pending && pending->requirement == *effectiveRequirement && pending->processIdentifier == processIdentifier &&
        engine_->writingProjectionLeaseRevalidationIsRequired(pending->requirement)) {
        return pending->firstSurfaceAcquisitionRetryCount;
    }
    return requestRequirement == effectiveRequirement ? requestedCount : 0;
}

int64_t RuntimeAutocompleteCoordinator::preserveFirstSurfaceAcquisitionRetryProgress(
    int64_t count, const std::optional<WritingProjectionLeaseRevalidationRequirement>& requirement, int32_t processIdentifier) {
    auto& pending = pendingWritingProjectionLeaseRevalidation_;
    if (!requirement || !pending || pending->requirement != *requirement || pending->processIdentifier != processIdentifier) {
        return count;
    }
    if (!engine_->writingProjectionLeaseRevalidationIsRequired(pending->requirement)) return count;
    pending->firstSurfaceAcquisitionRetryCount = std::max(pending->firstSurfaceAcquisitionRetryCount, count);
    return pending->firstSurfaceAcquisitionRetryCount;
}

bool RuntimeAutocompleteCoordinator::shouldRetryFirstSurfaceAcquisition(
    const std::optional<SuggestionSurfaceState>& previousSurface, AutocompleteReadScope readScope,
    const RuntimeAutocompleteRefreshPurpose& purpose, int64_t retryCount) const {
    return firstSurfaceAcquisitionRetryLimit_ > 0 && !previousSurface && !engine_->currentSurfaceProof() &&
           readScope == AutocompleteReadScope::fullContext && retryCount < firstSurfaceAcquisitionRetryLimit_ &&
           purpose.mayAcquireFirstSurface();
}

bool RuntimeAutocompleteCoordinator::firstSurfaceAcquisitionRetryIsExhausted(
    const std::optional<SuggestionSurfaceState>& previousSurface, AutocompleteReadScope readScope, int64_t retryCount) const {
    return firstSurfaceAcquisitionRetryLimit_ > 0 && !previousSurface && !engine_->currentSurfaceProof() &&
           readScope == AutocompleteReadScope::fullContext && retryCount >= firstSurfaceAcquisitionRetryLimit_;
}

bool RuntimeAutocompleteCoordinator::shouldDeferUntilExecutingFirstSurfaceAcquisitionCompletes(
    const PendingRuntimeAutocompleteRefresh& pending, int32_t processIdentifier, const RuntimeAutocompleteRefreshPurpose& purpose) const {
    return pending.isExecuting && pending.processIdentifier == processIdentifier && !engine_->currentSurfaceProof() &&
           pending.purpose.mayAcquireFirstSurface() && purpose.mayAcquireFirstSurface();
}

bool RuntimeAutocompleteCoordinator::shouldDeferModelBearingFirstSurfaceAcquisition(
    const std::optional<SuggestionSurfaceState>& previousSurface, const RuntimeAutocompleteRefreshPurpose& purpose) const {
    return !previousSurface && purpose.mayAcquireFirstSurface() && !engine_->currentSurfaceProof() && pendingRefresh_ &&
           pendingRefresh_->isExecuting && pendingRefresh_->deferredRefresh.has_value();
}

}  // namespace corvaline
