#include "Application/Runtime/InputGateway/Gates/PointerDragDeliveryCaptureRegistry.h"

#include <algorithm>
#include <vector>

namespace corvaline {

PointerDragDeliveryCaptureRegistry::PointerDragDeliveryCaptureRegistry(int32_t ownProcessIdentifier)
    : ownProcessIdentifier_(ownProcessIdentifier) {}

void PointerDragDeliveryCaptureRegistry::register_(const PointerEventReplay& replay) {
    MutexLock guard(lock_);
    const uint64_t gesture = replay.gestureIdentifier;
    const bool primary = replay.button == PointerEventButton::primary;
    switch (replay.phase) {
        case PointerEventPhase::scroll: return;
        case PointerEventPhase::down:
            if (gesture == 0 || !primary || replay.targetProcessIdentifier == ownProcessIdentifier_) return;
            if (replay.targetProcessIdentifier) {
                activeTargetProcessIdentifierByGesture_[gesture] = *replay.targetProcessIdentifier;
            } else {
                activeTargetProcessIdentifierByGesture_.erase(gesture);
            }
            return;
        case PointerEventPhase::dragged: {
            if (!primary || gesture == 0) return;
            std::optional<int32_t> target = replay.targetProcessIdentifier;
            if (!target) {
                auto active = activeTargetProcessIdentifierByGesture_.find(gesture);
                if (active != activeTargetProcessIdentifierByGesture_.end()) target = active->second;
            }
            if (!target || *target == ownProcessIdentifier_) return;
            PointerEventObservation observation(PointerEventPhase::dragged, target, PointerEventButton::primary,
                                                replay.hasAnyModifier, replay.clickCount, replay.sequence, gesture,
                                                replay.mouseEventNumber, replay.screenLocation,
                                                replay.focusBoundarySnapshot, replay.physicalInputCaptureSnapshot);
            if (terminatedDragMouseEventNumbers_.erase(replay.mouseEventNumber) == 1) {
                std::erase(terminatedDragMouseEventNumberOrder_, replay.mouseEventNumber);
            }
            capturedDragByMouseEventNumber_.insert_or_assign(replay.mouseEventNumber, std::move(observation));
            dragMouseEventNumbersByGesture_[gesture].insert(replay.mouseEventNumber);
            trimIfNeeded();
            return;
        }
        case PointerEventPhase::up: {
            auto drags = dragMouseEventNumbersByGesture_.find(gesture);
            if (primary && gesture != 0 && drags != dragMouseEventNumbersByGesture_.end() && !drags->second.empty()) {
                upGestureByMouseEventNumber_[replay.mouseEventNumber] = gesture;
            } else {
                activeTargetProcessIdentifierByGesture_.erase(gesture);
            }
            return;
        }
    }
}

PointerDragDeliveryCaptureRegistry::TakeResult PointerDragDeliveryCaptureRegistry::takeDrag(int64_t mouseEventNumber) {
    MutexLock guard(lock_);
    if (terminatedDragMouseEventNumbers_.contains(mouseEventNumber)) return {TakeResult::Terminated{}};
    auto captured = capturedDragByMouseEventNumber_.find(mouseEventNumber);
    if (captured == capturedDragByMouseEventNumber_.end()) return {TakeResult::NotCaptured{}};
    PointerEventObservation observation = std::move(captured->second);
    capturedDragByMouseEventNumber_.erase(captured);
    auto drags = dragMouseEventNumbersByGesture_.find(observation.gestureIdentifier);
    if (drags != dragMouseEventNumbersByGesture_.end()) {
        drags->second.erase(mouseEventNumber);
        if (drags->second.empty()) dragMouseEventNumbersByGesture_.erase(drags);
    }
    return {TakeResult::CapturedDrag{std::move(observation)}};
}

void PointerDragDeliveryCaptureRegistry::terminateGesture(uint64_t gestureIdentifier) {
    MutexLock guard(lock_);
    terminateGestureLocked(gestureIdentifier);
}

void PointerDragDeliveryCaptureRegistry::terminateGestureLocked(uint64_t gestureIdentifier) {
    if (auto drags = dragMouseEventNumbersByGesture_.find(gestureIdentifier); drags != dragMouseEventNumbersByGesture_.end()) {
        const std::set<int64_t> numbers = std::move(drags->second);
        dragMouseEventNumbersByGesture_.erase(drags);
        for (int64_t number : numbers) {
            capturedDragByMouseEventNumber_.erase(number);
            markTerminated(number);
        }
    }
    std::erase_if(upGestureByMouseEventNumber_, [&](const auto& entry) { return entry.second == gestureIdentifier; });
    activeTargetProcessIdentifierByGesture_.erase(gestureIdentifier);
}

void PointerDragDeliveryCaptureRegistry::terminateAllGestures() {
    MutexLock guard(lock_);
    std::set<uint64_t> gestures;
    for (const auto& [gesture, target] : activeTargetProcessIdentifierByGesture_) gestures.insert(gesture);
    for (const auto& [gesture, numbers] : dragMouseEventNumbersByGesture_) gestures.insert(gesture);
    for (uint64_t gesture : gestures) terminateGestureLocked(gesture);
    for (const auto& [number, observation] : capturedDragByMouseEventNumber_) markTerminated(number);
    activeTargetProcessIdentifierByGesture_.clear();
    capturedDragByMouseEventNumber_.clear();
    dragMouseEventNumbersByGesture_.clear();
    upGestureByMouseEventNumber_.clear();
}

bool PointerDragDeliveryCaptureRegistry::terminateGestureOfPointerUp(int64_t mouseEventNumber) {
    MutexLock guard(lock_);
    auto up = upGestureByMouseEventNumber_.find(mouseEventNumber);
    if (up == upGestureByMouseEventNumber_.end()) return false;
    const uint64_t gesture = up->second;
    upGestureByMouseEventNumber_.erase(up);
    terminateGestureLocked(gesture);
    return true;
}

void PointerDragDeliveryCaptureRegistry::forgetDragLocked(int64_t mouseEventNumber) {
    auto captured = capturedDragByMouseEventNumber_.find(mouseEventNumber);
    if (captured == capturedDragByMouseEventNumber_.end()) return;
    auto drags = dragMouseEventNumbersByGesture_.find(captured->second.gestureIdentifier);
    if (drags != dragMouseEventNumbersByGesture_.end()) {
        drags->second.erase(mouseEventNumber);
        if (drags->second.empty()) dragMouseEventNumbersByGesture_.erase(drags);
    }
    capturedDragByMouseEventNumber_.erase(captured);
}

void PointerDragDeliveryCaptureRegistry::cancelFailedReplay(const PointerEventReplay& replay) {
    MutexLock guard(lock_);
    switch (replay.phase) {
        case PointerEventPhase::up: upGestureByMouseEventNumber_.erase(replay.mouseEventNumber); return;
        case PointerEventPhase::dragged:
            forgetDragLocked(replay.mouseEventNumber);
            if (auto drags = dragMouseEventNumbersByGesture_.find(replay.gestureIdentifier);
                drags != dragMouseEventNumbersByGesture_.end()) {
                drags->second.erase(replay.mouseEventNumber);
                if (drags->second.empty()) dragMouseEventNumbersByGesture_.erase(drags);
            }
            markTerminated(replay.mouseEventNumber);
            return;
        case PointerEventPhase::down: terminateGestureLocked(replay.gestureIdentifier); return;
        case PointerEventPhase::scroll: return;
    }
}

void PointerDragDeliveryCaptureRegistry::trimIfNeeded() {
    if (capturedDragByMouseEventNumber_.size() <= capacity) return;
    std::vector<std::pair<uint64_t, int64_t>> bySequence;
    for (const auto& [number, observation] : capturedDragByMouseEventNumber_) bySequence.emplace_back(observation.sequence, number);
    std::sort(bySequence.begin(), bySequence.end());
    const size_t excess = capturedDragByMouseEventNumber_.size() - capacity;
    for (size_t index = 0; index < excess; ++index) {
        forgetDragLocked(bySequence[index].second);
        markTerminated(bySequence[index].second);
    }
}

void PointerDragDeliveryCaptureRegistry::markTerminated(int64_t mouseEventNumber) {
    if (!terminatedDragMouseEventNumbers_.insert(mouseEventNumber).second) return;
    terminatedDragMouseEventNumberOrder_.push_back(mouseEventNumber);
    while (terminatedDragMouseEventNumberOrder_.size() > capacity) {
        terminatedDragMouseEventNumbers_.erase(terminatedDragMouseEventNumberOrder_.front());
        terminatedDragMouseEventNumberOrder_.pop_front();
    }
}

size_t PointerDragDeliveryCaptureRegistry::capturedDragCount() const {
    MutexLock guard(lock_);
    return capturedDragByMouseEventNumber_.size();
}

bool PointerDragDeliveryCaptureRegistry::isTerminated(int64_t mouseEventNumber) const {
    MutexLock guard(lock_);
    return terminatedDragMouseEventNumbers_.contains(mouseEventNumber);
}

template class CaseVariant<
    PointerDragDeliveryCaptureRegistry::TakeResult::CapturedDrag,
    PointerDragDeliveryCaptureRegistry::TakeResult::Terminated,
    PointerDragDeliveryCaptureRegistry::TakeResult::NotCaptured>;

}  // namespace corvaline
