// Pointer gestures: every captured pointer event reaches the router in stream order, a drag
// the host received is told to the router exactly when both halves (the captured event and the
// host's report) are known, and each dragging gesture resets the active runtime once, because
// a drag can move the host's text out from under a projected surface.

#include "Application/Runtime/InputGateway/InputController.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Application/Runtime/InputGateway/InputTargetBundles.h"
#include "Application/Runtime/InputGateway/RememberedNumbers.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/Generation.h"
#include "Platform/Desktop/Workspace.h"

namespace corvaline {

using inputgateway::rememberNumber;

namespace {

bool isPrimary(const PointerEventObservation& observation) {
    return observation.button == PointerEventButton::primary;
}

}  // namespace

Async<void> InputController::processCapturedPointerEvent(PointerEventObservation observation) {
    const uint64_t gesture = observation.gestureIdentifier;
    if (observation.phase == PointerEventPhase::down) {
        // A click makes runtime work scheduled for the previous focus stale.
        pendingFocusBoundaryReset_.reset();
        focusBoundaryAllowsNextExplicitRefreshActivation_ = false;
        runtimeTaskGeneration_ = nextGeneration(runtimeTaskGeneration_);
        surfaceInvalidatedPointerDragGestureIdentifier_.reset();
    }
    registerCapturedPointerGestureTarget(observation);
    const std::optional<std::string> targetBundleId = pointerTargetBundleResolver_(observation);
    const std::optional<int64_t> dragNumber = registerCapturedPointerDragDelivery(observation, targetBundleId);
    const std::optional<uint64_t> boundaryGeneration = registerCapturedPointerFocusBoundary(observation, targetBundleId);

    if (observation.phase == PointerEventPhase::dragged) {
        markPendingPointerFocusBoundaryAsDragged(gesture);
    } else if (observation.phase == PointerEventPhase::up && isPrimary(observation) && gesture != 0 &&
               externallyDeliveredDragGestureIdentifiers_.contains(gesture) && observation.mouseEventNumber) {
        // The end of a drag into another app reaches the router only once that app has it.
        const auto result = co_await waitForPointerUpHostDelivery(*observation.mouseEventNumber, gesture);
        if (result == PointerUpHostDeliveryWaitResult::timedOut) {
            pointerDragDeliveryCaptureRegistry_->terminateGesture(gesture);
            dropPendingPointerDragDeliveries(gesture);
        } else if (result == PointerUpHostDeliveryWaitResult::cancelled) {
            targetProcessIdentifierByPointerGesture_.erase(gesture);
            externallyDeliveredDragGestureIdentifiers_.erase(gesture);
            co_return;
        }
    }

    co_await runtimeEventHandler_->observePointerEvent(observation, targetBundleId);
    invalidateSurfaceProjectionForPointerDragIfNeeded(observation, targetBundleId);
    if (dragNumber) {
        if (auto delivery = completeCapturedPointerDragRouting(*dragNumber)) {
            runtimeEventHandler_->observeHostDeliveredPointerDrag(delivery->observation, delivery->targetBundleId);
        }
    }
    if (observation.phase == PointerEventPhase::up) {
        if (surfaceInvalidatedPointerDragGestureIdentifier_ == gesture) surfaceInvalidatedPointerDragGestureIdentifier_.reset();
        dropPendingPointerDragDeliveries(gesture);
        targetProcessIdentifierByPointerGesture_.erase(gesture);
        externallyDeliveredDragGestureIdentifiers_.erase(gesture);
    }
    if (boundaryGeneration) completeCapturedPointerRouting(*boundaryGeneration);
}

void InputController::registerCapturedPointerGestureTarget(const PointerEventObservation& observation) {
    const uint64_t gesture = observation.gestureIdentifier;
    if (gesture == 0 || observation.phase == PointerEventPhase::up || observation.phase == PointerEventPhase::scroll) return;
    if (observation.phase == PointerEventPhase::down) {
        if (isPrimary(observation) && observation.targetProcessIdentifier && *observation.targetProcessIdentifier > 0) {
            targetProcessIdentifierByPointerGesture_[gesture] = *observation.targetProcessIdentifier;
        } else {
            targetProcessIdentifierByPointerGesture_.erase(gesture);
        }
        return;
    }
    if (!isPrimary(observation)) {
        externallyDeliveredDragGestureIdentifiers_.erase(gesture);
        return;
    }
    std::optional<int32_t> target = observation.targetProcessIdentifier;
    if (!target) {
        auto recorded = targetProcessIdentifierByPointerGesture_.find(gesture);
        if (recorded == targetProcessIdentifierByPointerGesture_.end()) {
            externallyDeliveredDragGestureIdentifiers_.erase(gesture);
            return;
        }
        target = recorded->second;
    }
    if (*target > 0 && *target != desktop::CurrentApplication::processIdentifier()) {
        externallyDeliveredDragGestureIdentifiers_.insert(gesture);
    } else {
        externallyDeliveredDragGestureIdentifiers_.erase(gesture);
    }
}

std::optional<int64_t> InputController::registerCapturedPointerDragDelivery(const PointerEventObservation& observation,
                                                                            const std::optional<std::string>& targetBundleId) {
    if (observation.phase != PointerEventPhase::dragged || !isPrimary(observation) || !observation.mouseEventNumber) {
        return std::nullopt;
    }
    const int64_t number = *observation.mouseEventNumber;
    bool hostDeliveryObserved = false;
    auto unmatched = std::find(unmatchedHostPointerDragDeliveryEventNumbers_.begin(),
                               unmatchedHostPointerDragDeliveryEventNumbers_.end(), number);
    if (unmatched != unmatchedHostPointerDragDeliveryEventNumbers_.end()) {
        unmatchedHostPointerDragDeliveryEventNumbers_.erase(unmatched);
        hostDeliveryObserved = true;
    }
    pendingPointerDragDeliveries_.insert_or_assign(number, PendingPointerDragDelivery{.observation = observation,
                                                                                      .targetBundleId = targetBundleId,
                                                                                      .captureRoutingCompleted = false,
                                                                                      .hostDeliveryObserved = hostDeliveryObserved});
    trimPendingPointerDragDeliveriesIfNeeded();
    return number;
}

void InputController::trimPendingPointerDragDeliveriesIfNeeded() {
    if (pendingPointerDragDeliveries_.size() <= pointerDragTableCapacity) return;
    std::vector<std::pair<uint64_t, int64_t>> bySequence;
    for (const auto& [number, delivery] : pendingPointerDragDeliveries_) bySequence.emplace_back(delivery.observation.sequence, number);
    std::sort(bySequence.begin(), bySequence.end());
    const size_t excess = pendingPointerDragDeliveries_.size() - pointerDragTableCapacity;
    for (size_t index = 0; index < excess; ++index) pendingPointerDragDeliveries_.erase(bySequence[index].second);
}

std::optional<InputController::PendingPointerDragDelivery> InputController::completeCapturedPointerDragRouting(
    int64_t mouseEventNumber) {
    auto pending = pendingPointerDragDeliveries_.find(mouseEventNumber);
    if (pending == pendingPointerDragDeliveries_.end()) return std::nullopt;
    pending->second.captureRoutingCompleted = true;
    if (!pending->second.hostDeliveryObserved) return std::nullopt;
    PendingPointerDragDelivery delivery = std::move(pending->second);
    pendingPointerDragDeliveries_.erase(pending);
    return delivery;
}

void InputController::dropPendingPointerDragDeliveries(uint64_t gestureIdentifier) {
    std::erase_if(pendingPointerDragDeliveries_,
                  [&](const auto& entry) { return entry.second.observation.gestureIdentifier == gestureIdentifier; });
}

void InputController::handlePointerDragHostDelivery(std::optional<int64_t> mouseEventNumber) {
    if (!mouseEventNumber) return;
    const int64_t number = *mouseEventNumber;
    const auto taken = pointerDragDeliveryCaptureRegistry_->takeDrag(number);
    if (taken.is<PointerDragDeliveryCaptureRegistry::TakeResult::Terminated>()) {
        pendingPointerDragDeliveries_.erase(number);
        std::erase(unmatchedHostPointerDragDeliveryEventNumbers_, number);
        return;
    }
    const auto* captured = taken.as<PointerDragDeliveryCaptureRegistry::TakeResult::CapturedDrag>();
    if (captured) {
        // Told at once, before the ordered stream has routed the event.
        runtimeEventHandler_->observeHostDeliveredPointerDrag(captured->observation,
                                                              pointerTargetBundleResolver_(captured->observation));
    }
    auto pending = pendingPointerDragDeliveries_.find(number);
    if (pending == pendingPointerDragDeliveries_.end()) {
        rememberNumber(unmatchedHostPointerDragDeliveryEventNumbers_, number, pointerDragTableCapacity);
        return;
    }
    pending->second.hostDeliveryObserved = true;
    if (!pending->second.captureRoutingCompleted) return;
    PendingPointerDragDelivery delivery = std::move(pending->second);
    pendingPointerDragDeliveries_.erase(pending);
    if (!captured) runtimeEventHandler_->observeHostDeliveredPointerDrag(delivery.observation, delivery.targetBundleId);
}

void InputController::invalidateSurfaceProjectionForPointerDragIfNeeded(const PointerEventObservation& observation,
                                                                        const std::optional<std::string>&) {
    const uint64_t gesture = observation.gestureIdentifier;
    if (observation.phase != PointerEventPhase::dragged || gesture == 0 ||
        surfaceInvalidatedPointerDragGestureIdentifier_ == gesture) {
        return;
    }
    surfaceInvalidatedPointerDragGestureIdentifier_ = gesture;
    const std::string reason = "pointerDragInvalidatedSurfaceProjection";
    scheduleRuntimeActiveReset(
        reason,
        RuntimeResetContext{.kind = RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::pointerDrag(gesture)),
                            .diagnosticReason = reason},
        std::nullopt, 0);
}

// Pointer focus boundaries: a click in another app may move its keyboard focus, so keys typed
// after it wait until the click was routed, the host has it and the runtime reacted to the new
// mouse focus. Also the wait for an external drag's pointer-up (at most 250 ms) and the
// recovery after pointer capture was lost.

using inputgateway::consumeNumber;
using inputgateway::rememberNumber;
using inputgateway::trimmedNonEmpty;

namespace {

RuntimeResetContext mouseFocusContext(std::string reason) {
    return RuntimeResetContext{.kind = RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::mouseFocusChanged()),
                               .diagnosticReason = std::move(reason)};
}

}  // namespace

// A one-shot wait that its resolution, its time-out, a cancellation of its gesture, a tracking
// reset or the cancellation of the waiting task may each end; the first one wins.
struct InputController::PendingPointerUpHostDeliveryWait {
    uint64_t gestureIdentifier = 0;
    Mutex lock;
    std::optional<Continuation<PointerUpHostDeliveryWaitResult>> continuation GUARDED_BY(lock);
    std::optional<PointerUpHostDeliveryWaitResult> earlyResult GUARDED_BY(lock);

    void resume(PointerUpHostDeliveryWaitResult result) {
        std::optional<Continuation<PointerUpHostDeliveryWaitResult>> resumed;
        {
            MutexLock guard(lock);
            if (!continuation) {
                if (!earlyResult) earlyResult = result;
                return;
            }
            resumed = std::exchange(continuation, std::nullopt);
        }
        resumed->tryResume(result);
    }
    void attach(Continuation<PointerUpHostDeliveryWaitResult> waiting) {
        std::optional<PointerUpHostDeliveryWaitResult> result;
        {
            MutexLock guard(lock);
            if (!earlyResult) {
                continuation.emplace(std::move(waiting));
                return;
            }
            result = earlyResult;
        }
        waiting.tryResume(*result);
    }
};

// MARK: - Boundaries of pointer-downs

std::optional<uint64_t> InputController::registerCapturedPointerFocusBoundary(
    const PointerEventObservation& observation, const std::optional<std::string>& targetBundleId) {
    if (observation.phase != PointerEventPhase::down || !observation.focusBoundarySnapshot) return std::nullopt;
    PendingPointerFocusBoundary boundary{.snapshot = *observation.focusBoundarySnapshot,
                                         .gestureIdentifier = observation.gestureIdentifier,
                                         .mouseEventNumber = observation.mouseEventNumber,
                                         .targetBundleId = targetBundleId,
                                         .targetProcessIdentifier = observation.targetProcessIdentifier};
    if (observation.targetProcessIdentifier == desktop::CurrentApplication::processIdentifier()) {
        // A click on this application's own window moves no other app's focus.
        boundary.hostDeliveryObserved = true;
        boundary.runtimeDispositionCompleted = true;
    } else if (observation.mouseEventNumber) {
        boundary.hostDeliveryObserved = consumeNumber(unmatchedHostPointerDeliveryEventNumbers_, *observation.mouseEventNumber);
    }
    pendingPointerFocusBoundaries_.push_back(std::move(boundary));
    return observation.focusBoundarySnapshot->globalGeneration;
}

void InputController::markPendingPointerFocusBoundaryAsDragged(uint64_t gestureIdentifier) {
    if (gestureIdentifier == 0) return;
    for (auto& boundary : pendingPointerFocusBoundaries_) {
        if (boundary.gestureIdentifier == gestureIdentifier) {
            boundary.becameDrag = true;
            return;
        }
    }
}

void InputController::completeCapturedPointerRouting(uint64_t globalGeneration) {
    for (size_t index = 0; index < pendingPointerFocusBoundaries_.size(); ++index) {
        if (pendingPointerFocusBoundaries_[index].snapshot.globalGeneration == globalGeneration) {
            pendingPointerFocusBoundaries_[index].captureRoutingCompleted = true;
            completePostHostMouseFocusRefreshIfReady(index);
            break;
        }
    }
    resolveCompletedPointerFocusBoundaries();
}

void InputController::observeHostDeliveredPointerBoundary(std::optional<int64_t> mouseEventNumber) {
    if (!mouseEventNumber) return;
    for (size_t index = 0; index < pendingPointerFocusBoundaries_.size(); ++index) {
        auto& boundary = pendingPointerFocusBoundaries_[index];
        if (boundary.mouseEventNumber != mouseEventNumber) continue;
        if (boundary.hostDeliveryObserved) return;
        boundary.hostDeliveryObserved = true;
        if (boundary.captureContinuityLost) {
            settleCancelledPointerFocusBoundaryAfterHostDelivery(boundary.snapshot.globalGeneration);
        } else {
            completePostHostMouseFocusRefreshIfReady(index);
        }
        resolveCompletedPointerFocusBoundaries();
        return;
    }
    if (consumeNumber(lateCancelledPointerHostDeliveryEventNumbers_, *mouseEventNumber)) {
        // Its boundary was dropped by the fail-closed path; the click still moved the focus.
        applyPostHostMouseFocusChanged(std::nullopt, std::nullopt, std::nullopt);
    } else {
        rememberNumber(unmatchedHostPointerDeliveryEventNumbers_, *mouseEventNumber, pointerDownNumberCapacity);
    }
    resolveCompletedPointerFocusBoundaries();
}

void InputController::completePostHostMouseFocusRefreshIfReady(size_t index) {
    if (index >= pendingPointerFocusBoundaries_.size()) return;
    auto& boundary = pendingPointerFocusBoundaries_[index];
    if (boundary.captureContinuityLost || !boundary.captureRoutingCompleted || !boundary.hostDeliveryObserved ||
        boundary.runtimeDispositionCompleted) {
        return;
    }
    boundary.runtimeDispositionCompleted = true;
    // A drag resolves its boundary without a mouse-focus refresh.
    if (boundary.becameDrag) return;
    const auto gesture = boundary.gestureIdentifier;
    const auto bundle = boundary.targetBundleId;
    const auto process = boundary.targetProcessIdentifier;
    applyPostHostMouseFocusChanged(gesture, bundle, process);
}

void InputController::resolveCompletedPointerFocusBoundaries() {
    std::vector<PendingPointerFocusBoundary> remaining;
    for (auto& boundary : pendingPointerFocusBoundaries_) {
        const bool complete = !boundary.captureContinuityLost && boundary.captureRoutingCompleted &&
                              boundary.hostDeliveryObserved && boundary.runtimeDispositionCompleted;
        if (complete) {
            focusBoundaryRuntimeOrder_.markResolved(boundary.snapshot.globalGeneration);
        } else {
            remaining.push_back(std::move(boundary));
        }
    }
    pendingPointerFocusBoundaries_ = std::move(remaining);
}

InputController::PendingFocusBoundaryReset InputController::applyPostHostMouseFocusChanged(
    std::optional<uint64_t> gestureIdentifier, const std::optional<std::string>& capturedTargetBundleId,
    std::optional<int32_t> capturedTargetProcessIdentifier) {
    typingTargetCoordinator_.clearTypingTargetLock();
    auto front = desktop::Workspace::frontmostApplication();
    std::optional<std::string> bundleId = trimmedNonEmpty(capturedTargetBundleId);
    if (!bundleId) bundleId = trimmedNonEmpty(frontmostBundleIdProvider_());
    if (!bundleId && front) bundleId = trimmedNonEmpty(front->bundleIdentifier);
    std::optional<int32_t> processIdentifier;
    if (capturedTargetProcessIdentifier && *capturedTargetProcessIdentifier > 0) {
        processIdentifier = capturedTargetProcessIdentifier;
    } else if (front) {
        processIdentifier = front->processIdentifier;
    }

    const bool supported = hasDedicatedRuntimeSupport(bundleId);
    frontmostSupportState_->update(bundleId, supported);
    applyLiveInputState("mouseFocusChanged");
    const std::string bundleText = bundleId.value_or("nil");
    if (!supported) {
        const std::string reason = "mouseFocusUnsupportedApp:" + bundleText;
        return scheduleRuntimeActiveReset(reason, mouseFocusContext(reason), std::nullopt, 0);
    }
    std::optional<RuntimeSurfaceProofRefresh> refresh;
    if (!pretypingAcquisitionSkipReason(bundleId, processIdentifier)) {
        auto origin = gestureIdentifier ? RuntimeSurfaceProofRefreshOrigin::pointerHostDelivery(*gestureIdentifier)
                                        : RuntimeSurfaceProofRefreshOrigin::independent();
        refresh = makePretypingFocusRefresh(RuntimeSurfaceProofRefreshReason::mouseFocusChanged, std::move(origin),
                                            bundleId, processIdentifier);
    }
    const std::string reason = "mouseFocusChangedPretypingSurfaceAcquisition:" + bundleText;
    return scheduleRuntimeActiveReset(reason, mouseFocusContext(reason), std::move(refresh), 0);
}

void InputController::rememberLateCancelledPointerHostDelivery(int64_t mouseEventNumber) {
    rememberNumber(lateCancelledPointerHostDeliveryEventNumbers_, mouseEventNumber, pointerDownNumberCapacity);
}

// MARK: - Pointer-ups of external drags

Async<InputController::PointerUpHostDeliveryWaitResult> InputController::waitForPointerUpHostDelivery(
    int64_t mouseEventNumber, uint64_t gestureIdentifier) {
    if (consumeNumber(deliveredPointerUpEventNumbers_, mouseEventNumber)) co_return PointerUpHostDeliveryWaitResult::delivered;
    auto wait = std::make_shared<PendingPointerUpHostDeliveryWait>();
    wait->gestureIdentifier = gestureIdentifier;
    pendingPointerUpHostDeliveryWaits_[mouseEventNumber] = wait;
    pointerUpHostDeliveryTimeoutTasks_.insert_or_assign(
        mouseEventNumber, Task<void>::start([weakSelf = weak_from_this(), mouseEventNumber, gestureIdentifier]() -> Async<void> {
            if (!co_await sleepFor(std::chrono::nanoseconds(pointerUpHostDeliveryTimeoutNanoseconds))) co_return;
            if (auto self = weakSelf.lock()) {
                self->resolvePointerUpHostDeliveryWait(mouseEventNumber, gestureIdentifier,
                                                       PointerUpHostDeliveryWaitResult::timedOut);
            }
        }));
    // Cancelling the waiting task (the processing loop at stop) ends the wait as cancelled.
    PendingPointerUpHostDeliveryWait* waiting = wait.get();
    auto suspend = [waiting]() -> Async<PointerUpHostDeliveryWaitResult> {
        auto body = [waiting](Continuation<PointerUpHostDeliveryWaitResult> continuation) {
            waiting->attach(std::move(continuation));
        };
        co_return co_await withContinuation<PointerUpHostDeliveryWaitResult>(body);
    };
    auto onCancel = [wait] { wait->resume(PointerUpHostDeliveryWaitResult::cancelled); };
    co_return co_await withTaskCancellationHandler(suspend, onCancel);
}

void InputController::resolvePointerUpHostDeliveryWait(int64_t mouseEventNumber, uint64_t gestureIdentifier,
                                                       PointerUpHostDeliveryWaitResult result) {
    auto found = pendingPointerUpHostDeliveryWaits_.find(mouseEventNumber);
    if (found == pendingPointerUpHostDeliveryWaits_.end() || found->second->gestureIdentifier != gestureIdentifier) return;
    auto wait = found->second;
    pendingPointerUpHostDeliveryWaits_.erase(found);
    if (auto timeout = pointerUpHostDeliveryTimeoutTasks_.find(mouseEventNumber); timeout != pointerUpHostDeliveryTimeoutTasks_.end()) {
        if (result != PointerUpHostDeliveryWaitResult::timedOut) timeout->second.cancel();
        pointerUpHostDeliveryTimeoutTasks_.erase(timeout);
    }
    wait->resume(result);
}

void InputController::cancelPointerUpHostDeliveryWait(std::optional<uint64_t> gestureIdentifier) {
    if (!gestureIdentifier || *gestureIdentifier == 0) {
        cancelPointerUpHostDeliveryWaits();
        return;
    }
    std::vector<std::shared_ptr<PendingPointerUpHostDeliveryWait>> cancelled;
    for (auto entry = pendingPointerUpHostDeliveryWaits_.begin(); entry != pendingPointerUpHostDeliveryWaits_.end();) {
        if (entry->second->gestureIdentifier != *gestureIdentifier) {
            ++entry;
            continue;
        }
        if (auto timeout = pointerUpHostDeliveryTimeoutTasks_.find(entry->first); timeout != pointerUpHostDeliveryTimeoutTasks_.end()) {
            timeout->second.cancel();
            pointerUpHostDeliveryTimeoutTasks_.erase(timeout);
        }
        cancelled.push_back(entry->second);
        entry = pendingPointerUpHostDeliveryWaits_.erase(entry);
    }
    for (const auto& wait : cancelled) wait->resume(PointerUpHostDeliveryWaitResult::cancelled);
}

void InputController::cancelPointerUpHostDeliveryWaits() {
    auto waits = std::exchange(pendingPointerUpHostDeliveryWaits_, {});
    for (auto& [number, task] : pointerUpHostDeliveryTimeoutTasks_) task.cancel();
    pointerUpHostDeliveryTimeoutTasks_.clear();
    for (auto& [number, wait] : waits) wait->resume(PointerUpHostDeliveryWaitResult::cancelled);
}

void InputController::handlePointerUpHostDelivery(std::optional<int64_t> mouseEventNumber) {
    if (!mouseEventNumber) return;
    pointerDragDeliveryCaptureRegistry_->terminateGestureOfPointerUp(*mouseEventNumber);
    auto found = pendingPointerUpHostDeliveryWaits_.find(*mouseEventNumber);
    if (found == pendingPointerUpHostDeliveryWaits_.end()) {
        rememberNumber(deliveredPointerUpEventNumbers_, *mouseEventNumber, deliveredPointerUpNumberCapacity);
        return;
    }
    resolvePointerUpHostDeliveryWait(*mouseEventNumber, found->second->gestureIdentifier,
                                     PointerUpHostDeliveryWaitResult::delivered);
}

// MARK: - Lost pointer capture

Async<void> InputController::processPointerCaptureCancellation(PointerCaptureCancellationObservation cancellation) {
    const std::optional<uint64_t> gesture =
        cancellation.gestureIdentifier && *cancellation.gestureIdentifier != 0 ? cancellation.gestureIdentifier : std::nullopt;
    if (gesture) {
        pointerDragDeliveryCaptureRegistry_->terminateGesture(*gesture);
    } else {
        pointerDragDeliveryCaptureRegistry_->terminateAllGestures();
    }
    cancelPointerUpHostDeliveryWait(gesture);
    deliveredPointerUpEventNumbers_.clear();
    if (!gesture) {
        targetProcessIdentifierByPointerGesture_.clear();
        externallyDeliveredDragGestureIdentifiers_.clear();
    } else {
        targetProcessIdentifierByPointerGesture_.erase(*gesture);
        externallyDeliveredDragGestureIdentifiers_.erase(*gesture);
        dropPendingPointerDragDeliveries(*gesture);
    }
    surfaceInvalidatedPointerDragGestureIdentifier_.reset();

    const std::string reason = "pointerCaptureContinuityLost";
    auto context = RuntimeResetContext{
        .kind = RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::pointerCaptureCancelled(cancellation.gestureIdentifier)),
        .diagnosticReason = reason};
    PendingFocusBoundaryReset reset = scheduleRuntimeActiveReset(reason, std::move(context), std::nullopt, 0);
    pendingPointerCaptureRecoveries_.push_back(PendingPointerCaptureRecovery{.cancellationSequence = cancellation.sequence,
                                                                             .focusBoundaryCut = cancellation.focusBoundaryCut,
                                                                             .gestureIdentifier = cancellation.gestureIdentifier,
                                                                             .resetGeneration = reset.runtimeTaskGeneration,
                                                                             .resetCompleted = false});
    markCancelledPointerFocusBoundaries(cancellation.focusBoundaryCut);
    for (const auto& lease : reset.resetLeases) co_await lease.waitForCompletion();
    for (auto& recovery : pendingPointerCaptureRecoveries_) {
        if (recovery.cancellationSequence == cancellation.sequence) {
            recovery.resetCompleted = true;
            break;
        }
    }
    completePointerCaptureRecoveriesIfReady();
}

void InputController::markCancelledPointerFocusBoundaries(const HostFocusBoundaryCaptureFence::Snapshot& cut) {
    for (auto& boundary : pendingPointerFocusBoundaries_) {
        if (boundary.snapshot.globalGeneration <= cut.globalGeneration) boundary.captureContinuityLost = true;
    }
}

void InputController::completePointerCaptureRecoveriesIfReady() {
    while (!pendingPointerCaptureRecoveries_.empty() && pendingPointerCaptureRecoveries_.front().resetCompleted) {
        const auto cut = pendingPointerCaptureRecoveries_.front().focusBoundaryCut;
        const bool unsettled = std::ranges::any_of(pendingPointerFocusBoundaries_, [&](const auto& boundary) {
            return boundary.snapshot.globalGeneration <= cut.globalGeneration && boundary.captureContinuityLost &&
                   (!boundary.hostDeliveryObserved || !boundary.runtimeDispositionCompleted);
        });
        if (unsettled) return;
        pendingPointerCaptureRecoveries_.erase(pendingPointerCaptureRecoveries_.begin());
        terminalizeCancelledPointerFocusBoundary(cut);
    }
}

void InputController::settleCancelledPointerFocusBoundaryAfterHostDelivery(uint64_t globalGeneration) {
    std::optional<uint64_t> gesture;
    std::optional<std::string> bundle;
    std::optional<int32_t> process;
    for (const auto& boundary : pendingPointerFocusBoundaries_) {
        if (boundary.snapshot.globalGeneration == globalGeneration) {
            gesture = boundary.gestureIdentifier;
            bundle = boundary.targetBundleId;
            process = boundary.targetProcessIdentifier;
            break;
        }
    }
    PendingFocusBoundaryReset reset = applyPostHostMouseFocusChanged(gesture, bundle, process);
    Task<void>::start([weakSelf = weak_from_this(), leases = reset.resetLeases, globalGeneration]() -> Async<void> {
        for (const auto& lease : leases) co_await lease.waitForCompletion();
        auto self = weakSelf.lock();
        if (!self) co_return;
        for (auto& boundary : self->pendingPointerFocusBoundaries_) {
            if (boundary.snapshot.globalGeneration == globalGeneration && boundary.captureContinuityLost) {
                boundary.runtimeDispositionCompleted = true;
                break;
            }
        }
        self->completePointerCaptureRecoveriesIfReady();
    });
}

void InputController::terminalizeCancelledPointerFocusBoundary(const HostFocusBoundaryCaptureFence::Snapshot& cut) {
    focusBoundaryRuntimeOrder_.discardThrough(cut);
    std::erase_if(pendingPointerFocusBoundaries_,
                  [&](const auto& boundary) { return boundary.snapshot.globalGeneration <= cut.globalGeneration; });
    std::erase_if(pendingAppSwitchFocusBoundaries_,
                  [&](const auto& boundary) { return boundary.snapshot.globalGeneration <= cut.globalGeneration; });
}

}  // namespace corvaline
