// Pointer gestures: every captured pointer event reaches the router in stream order, a drag
// the host received is told to the router exactly when both halves (the captured event and the
// host's report) are known, and each dragging gesture resets the active runtime once, because
// a drag can move the host's text out from under a projected surface.

#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/InputGateway/RememberedNumbers.h"
#include "Platform/Core/Generation.h"
#include "Platform/Desktop/Workspace.h"

#include <algorithm>
#include <utility>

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

}  // namespace corvaline
