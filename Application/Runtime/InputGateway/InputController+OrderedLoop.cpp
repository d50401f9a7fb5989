// The ordered loop: the one consumer of the physical input stream, and what happens to one key.

#include "Application/Runtime/InputGateway/InputController.h"

#include <chrono>
#include <utility>

#include "Application/Runtime/InputGateway/Gates/InputDispositionProviders.h"
#include "Application/Runtime/InputGateway/InputTargetBundles.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefreshTrigger.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Diagnostics/DiagnosticLog.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "InputEvents/Protocols/KeystrokeEventSource.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Generation.h"
#include "Platform/Desktop/Workspace.h"

namespace corvaline {

using inputgateway::bundleIdOfProcess;
using inputgateway::isDedicatedIntegration;
using inputgateway::trimmedNonEmpty;

// MARK: - Targets

std::optional<std::string> InputController::defaultEventTargetBundleId(const KeystrokeEvent& event) {
    return bundleIdOfProcess(event.targetProcessIdentifier);
}

std::optional<std::string> InputController::defaultPointerTargetBundleId(const PointerEventObservation& event) {
    return bundleIdOfProcess(event.targetProcessIdentifier);
}

std::optional<std::string> InputController::resolvedEventTargetBundleId(const KeystrokeEvent& event) {
    if (auto resolved = trimmedNonEmpty(eventTargetBundleResolver_(event))) return resolved;
    if (auto process = tabCaptureGate_->capturedTabTargetProcessIdentifier(event)) {
        if (auto bundle = inputgateway::runningBundleIdOfProcess(*process)) return bundle;
    }
    if (event.targetProcessIdentifier || !tabCaptureGate_->hasCapturedTab(event)) return std::nullopt;
    // A captured Tab without a process of its own goes where typing just went.
    if (auto lock = typingTargetCoordinator_.currentTypingTargetLock()) {
        if (auto locked = trimmedNonEmpty(lock->bundleId)) return locked;
    }
    return frontmostBundleIdProvider_();
}

InputController::RuntimeTargetIdentity InputController::runtimeTargetIdentity(
    const std::optional<std::string>& eventTargetBundleId, std::optional<int32_t> eventTargetProcessIdentifier,
    const std::optional<std::string>& frontmostBundleId, std::optional<int32_t> frontmostProcessIdentifier) {
    const auto keyBundle = trimmedNonEmpty(eventTargetBundleId);
    const auto frontBundle = trimmedNonEmpty(frontmostBundleId);
    if (keyBundle && eventTargetProcessIdentifier) return {keyBundle, eventTargetProcessIdentifier};
    if (keyBundle) {
        return {keyBundle, frontBundle == keyBundle ? frontmostProcessIdentifier : std::nullopt};
    }
    if (eventTargetProcessIdentifier) {
        return {frontmostProcessIdentifier == eventTargetProcessIdentifier ? frontBundle : std::nullopt,
                eventTargetProcessIdentifier};
    }
    return {frontBundle, frontmostProcessIdentifier};
}

InputController::RuntimeTargetIdentity InputController::currentFrontTarget() const {
    auto front = desktop::Workspace::frontmostApplication();
    auto bundle = trimmedNonEmpty(frontmostBundleIdProvider_());
    if (!bundle && front) bundle = trimmedNonEmpty(front->bundleIdentifier);
    return {bundle, front ? std::optional(front->processIdentifier) : std::nullopt};
}

// MARK: - The loop

Async<void> InputController::runProcessingLoop(std::shared_ptr<InputController> controller,
                                               AsyncStream<PhysicalInputEvent> stream) {
    // Ends when the event source stops or the task is cancelled. One item at a time: the next is
    // taken only once the previous one is done, so keys reach the router in tap order.
    while (auto item = co_await stream.next()) {
        if (auto* keyboard = item->as<PhysicalInputEvent::Keyboard>()) {
            co_await controller->processEvent(keyboard->keystroke);
        } else if (auto* pointer = item->as<PhysicalInputEvent::Pointer>()) {
            co_await controller->processCapturedPointerEvent(pointer->observation);
        } else if (auto* cancelled = item->as<PhysicalInputEvent::PointerCaptureCancelled>()) {
            co_await controller->processPointerCaptureCancellation(cancelled->cancellation);
        } else if (auto* access = item->as<PhysicalInputEvent::EventPostAccessChanged>()) {
            controller->processEventPostAccessChange(access->change);
        }
    }
}

// MARK: - One key

void InputController::completeKeyProcessing(const KeystrokeEvent& event,
                                            const std::optional<std::string>& targetBundleId) {
    HostTextMutationCaptureFence::recordRuntimeResolution(event);
    const bool finished = tabCaptureGate_->finishOrderedTextMutation(event);
    if (finished || event.type.is<KeystrokeType::Tab>()) {
        runtimeEventHandler_->inputResolutionDidComplete(event, targetBundleId);
    }
}

Async<void> InputController::processEvent(KeystrokeEvent event) {
    // A: the gate invalidated the key while it waited in the stream.
    if (!tabCaptureGate_->shouldProcessSemanticEvent(event)) {
        HostTextMutationCaptureFence::recordRuntimeResolution(event);
        tabCaptureGate_->finishOrderedTextMutation(event);
        co_return;
    }

    // B: wait for the key's focus boundary; fail closed after a second.
    if (!co_await focusBoundaryResolves(event)) {
        completeKeyProcessing(event, std::nullopt);
        co_return;
    }

    // C: the target.
    runtimeEventHandler_->cancelIdleModelPreparationForInteractiveInput();
    KeystrokeEvent routed = event;
    if (!routed.targetProcessIdentifier) {
        if (auto process = tabCaptureGate_->capturedTabTargetProcessIdentifier(event)) {
            routed.targetProcessIdentifier = process;
        }
    }
    const std::optional<std::string> targetBundleId = resolvedEventTargetBundleId(routed);
    bool routes = false;
    if (frontmostSupportState_->supported()) {
        routes = !targetBundleId || isDedicatedIntegration(targetBundleId);
        if (!routes) {
            frontmostSupportState_->update(targetBundleId, hasDedicatedRuntimeSupport(targetBundleId));
            applyLiveInputState("eventTargetUnsupported");
            co_await resetRuntimeNow(std::nullopt, "eventTargetUnsupported");
            completeKeyProcessing(event, targetBundleId);
            co_return;
        }
    } else if (isDedicatedIntegration(targetBundleId)) {
        // The support state lagged behind: the key itself shows a supported target.
        updateFrontmostSupportState(targetBundleId, "eventTargetSupportCorrection", true);
        routes = true;
    }
    if (!routes) {
        completeKeyProcessing(event, targetBundleId);
        co_return;
    }

    // D: bookkeeping.
    typingTargetCoordinator_.beginKeystrokeProcessing();
    if (!isInputSuspended()) {
        std::optional<PendingFocusBoundaryReset> pendingReset = std::exchange(pendingFocusBoundaryReset_, std::nullopt);
        runtimeTaskGeneration_ = nextGeneration(runtimeTaskGeneration_);
        const bool allowedExplicitRefreshActivation = focusBoundaryAllowsNextExplicitRefreshActivation_;
        bool isNotCapturedTab = true;
        if (routed.type.is<KeystrokeType::Tab>()) {
            isNotCapturedTab =
                tabCaptureGate_->hasCapturedTab(routed) ? false : !tabCaptureGate_->hasCapturedOrBufferedTab();
        }
        const bool requiresAcquisition = RuntimeSurfaceProofRefreshTrigger::requiresPostFocusBoundaryAcquisition(routed);
        if (targetBundleId) typingTargetCoordinator_.lockTypingTarget(*targetBundleId);
        if (pendingReset) {
            // The key waits until the reset of the preceding focus boundary has finished.
            for (const auto& lease : pendingReset->resetLeases) co_await lease.waitForCompletion();
        }
        const auto refreshReason = RuntimeSurfaceProofRefreshTrigger::reason(routed);

        // E: routing.
        if (!refreshReason) {
            focusBoundaryAllowsNextExplicitRefreshActivation_ = false;
            co_await handOnKey(routed, event.sourceTimestampUptimeNanoseconds, targetBundleId, requiresAcquisition && isNotCapturedTab);
        } else {
            tabCaptureGate_->clear();
            focusBoundaryAllowsNextExplicitRefreshActivation_ = false;
            const bool allowsAdapterActivation =
                pendingReset.has_value() ||
                (*refreshReason == RuntimeSurfaceProofRefreshReason::nonTextKeyCommand && allowedExplicitRefreshActivation);
            co_await refreshSurfaceForKey(routed, *refreshReason, targetBundleId, allowsAdapterActivation);
        }
    }

    // E-end: activations seen while the outermost key was processed are handled now.
    if (auto deferred = typingTargetCoordinator_.endKeystrokeProcessingDeferredAppSwitchObservations()) {
        HostTextMutationCaptureFence::recordRuntimeResolution(event);
        if (handleAppSwitch(std::move(*deferred))) resolvePendingAppSwitchBoundaries();
    }

    // F: completion, for the key as it came from the stream.
    completeKeyProcessing(event, targetBundleId);
}

Async<bool> InputController::focusBoundaryResolves(KeystrokeEvent event) {
    if (!event.hostFocusBoundarySnapshot) co_return true;
    const auto snapshot = *event.hostFocusBoundarySnapshot;
    const uint64_t startedAt = Clock::uptimeNanoseconds();
    while (!isCurrentTaskCancelled()) {
        if (focusBoundaryRuntimeOrder_.isResolved(snapshot)) co_return true;
        if (Clock::uptimeNanoseconds() - startedAt < focusBoundaryResolutionTimeoutNanoseconds) {
            if (!co_await sleepFor(std::chrono::nanoseconds(focusBoundaryResolutionPollNanoseconds))) break;
            continue;
        }
        co_await failClosedFocusBoundaryResolution(snapshot, event.targetProcessIdentifier);
        break;
    }
    co_return false;
}

Async<void> InputController::handOnKey(KeystrokeEvent routed, std::optional<uint64_t> sourceTimestampUptimeNanoseconds,
                                       std::optional<std::string> targetBundleId, bool acquiresSurfaceAfterwards) {
    const auto& type = routed.type;
    const bool command = routed.modifiers.contains(KeyboardModifierFlags::command);
    const bool control = routed.modifiers.contains(KeyboardModifierFlags::control);
    const bool acceptable = routed.isGenericHostTextMutation() || (type.is<KeystrokeType::Character>() && !control && !command) ||
                            type.is<KeystrokeType::Navigation>() ||
                            (!type.is<KeystrokeType::Character>() && !type.is<KeystrokeType::Backspace>() &&
                             !type.is<KeystrokeType::Enter>());
    if (acceptable) {
        std::optional<SuggestionOpportunity> opportunity;
        if (routed.isGenericHostTextMutation() && sourceTimestampUptimeNanoseconds) {
            opportunity = SuggestionOpportunity{.id = SuggestionOpportunity::ID(),
                                                .physicalInputTimestampUptimeNanoseconds = *sourceTimestampUptimeNanoseconds};
        }
        co_await runtimeEventHandler_->handle(routed, std::move(opportunity), targetBundleId);
    } else {
        co_await resetRuntimeNow(std::nullopt, "eventInvalidatedSuggestionAcceptability");
    }
    if (acquiresSurfaceAfterwards) {
        scheduleGuardedPretypingSurfaceAcquisition(RuntimeSurfaceProofRefreshReason::nonTextKeyCommand, targetBundleId,
                                                   routed.targetProcessIdentifier, postFocusBoundaryAcquisitionDelayNanoseconds);
    }
}

Async<void> InputController::refreshSurfaceForKey(KeystrokeEvent routed, RuntimeSurfaceProofRefreshReason reason,
                                                  std::optional<std::string> targetBundleId, bool allowsAdapterActivation) {
    const auto front = currentFrontTarget();
    const auto target =
        runtimeTargetIdentity(targetBundleId, routed.targetProcessIdentifier, front.bundleId, front.processIdentifier);
    std::optional<uint64_t> generationFence;
    std::optional<uint64_t> resolutionFence;
    if (target.processIdentifier) {
        generationFence = HostTextMutationCaptureFence::latestGeneration(*target.processIdentifier);
        resolutionFence = HostTextMutationCaptureFence::latestRuntimeResolutionGeneration(*target.processIdentifier);
    }
    RuntimeSurfaceProofRefresh refresh(reason, RuntimeSurfaceProofRefreshOrigin::independent(), target.bundleId,
                                       target.processIdentifier, allowsAdapterActivation, false, std::nullopt, generationFence,
                                       resolutionFence);
    co_await runtimeEventHandler_->refreshSurfaceProof(std::move(refresh));
}

Async<void> InputController::failClosedFocusBoundaryResolution(HostFocusBoundaryCaptureFence::Snapshot snapshot,
                                                               std::optional<int32_t>) {
    tabCaptureGate_->clear();
    auto context = RuntimeResetContext{.kind = RuntimeResetKind::targetUnavailable(),
                                       .diagnosticReason = "focusBoundaryRuntimeResolutionTimedOut"};
    RuntimeResetLease lease = runtimeEventHandler_->beginActiveReset(context);
    co_await lease.waitForCompletion();
    focusBoundaryRuntimeOrder_.discardThrough(snapshot);
    const uint64_t cut = snapshot.globalGeneration;
    for (const auto& boundary : pendingPointerFocusBoundaries_) {
        if (boundary.snapshot.globalGeneration <= cut && boundary.captureContinuityLost &&
            !boundary.hostDeliveryObserved && boundary.mouseEventNumber) {
            rememberLateCancelledPointerHostDelivery(*boundary.mouseEventNumber);
        }
    }
    std::erase_if(pendingPointerFocusBoundaries_,
                  [&](const PendingPointerFocusBoundary& boundary) { return boundary.snapshot.globalGeneration <= cut; });
    std::erase_if(pendingPointerCaptureRecoveries_, [&](const PendingPointerCaptureRecovery& recovery) {
        return recovery.focusBoundaryCut.globalGeneration <= cut;
    });
    std::erase_if(pendingAppSwitchFocusBoundaries_, [&](const PendingAppSwitchFocusBoundary& boundary) {
        return boundary.snapshot.globalGeneration <= snapshot.globalGeneration;
    });
}

// The handlers the controller registers on the Tab capture gate, and the resolution of the
// gate's barriers: held input flows again only once the runtime reset or the clear it asked for
// has been done.

RuntimeInputCaptureLease InputController::installOrderedInputDeliveryHandlers() {
    std::weak_ptr<KeystrokeEventSource> source = inputMonitor_;
    // Called on the gate's queue: all the work goes to the main thread. When the controller is
    // gone the barrier stays unresolved, and the gate's held-input bounds let the input go.
    auto onBarrierResolution = [weakSelf = weak_from_this()](const RuntimeOrderedInputBarrierResolution& resolution) {
        Task<void>::start([weakSelf, resolution]() -> Async<void> {
            auto self = weakSelf.lock();
            if (!self) co_return;
            co_await self->resolveBarrier(resolution);
        });
    };
    return tabCaptureGate_->setOrderedInputDeliveryHandler(InputDispositionProviders::replayAuthorizationProvider(source),
                                                           InputDispositionProviders::orderedInputDeliveryHandler(
                                                               source, pointerDragDeliveryCaptureRegistry_),
                                                           std::move(onBarrierResolution));
}

Async<void> InputController::resolveBarrier(RuntimeOrderedInputBarrierResolution resolution) {
    std::string resetReason;
    if (const auto* clear = resolution.request.as<RuntimeOrderedInputBarrierResolutionRequest::PhysicalSuggestionClear>()) {
        const RuntimePhysicalSuggestionClearSettlement settlement =
            co_await runtimeEventHandler_->clearPhysicalSuggestionDisplay(clear->publisherID);
        if (confirmsPhysicalDisplayEmpty(settlement)) {
            tabCaptureGate_->resumeOrderedInput(resolution.identifier);
            co_return;
        }
        resetReason = "physicalSuggestionClearUnsettled:" + std::string(name(settlement)) + ":" + clear->publisherID;
    } else {
        const auto& reset = *resolution.request.as<RuntimeOrderedInputBarrierResolutionRequest::RuntimeReset>();
        resetReason = InputDispositionProviders::barrierResetReason(reset.reason);
    }
    co_await resetRuntimeNow(std::nullopt, std::move(resetReason));
    resetFocusBoundaryRuntimeTracking();
    tabCaptureGate_->resumeOrderedInput(resolution.identifier);
}

}  // namespace corvaline
