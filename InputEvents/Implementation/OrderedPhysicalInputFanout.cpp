#include "InputEvents/Implementation/OrderedPhysicalInputFanout.h"

#include "InputEvents/Implementation/EventPostAuthorizationState.h"
#include "Platform/Core/Generation.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "InputEvents/Implementation/KeyboardEventReplayer.h"
#include "InputEvents/Models/CorvalineEventUserData.h"
#include "Platform/Core/Identifiers.h"
#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/EventPosting.h"

namespace corvaline {

OrderedPhysicalInputFanout::OrderedPhysicalInputFanout(std::shared_ptr<EventPostAuthorizationState> eventPostAuthorization)
    : eventPostAuthorization_(std::move(eventPostAuthorization)) {}

AsyncStream<PhysicalInputEvent> OrderedPhysicalInputFanout::addListener() {
    auto [stream, continuation] = AsyncStream<PhysicalInputEvent>::makeStream(StreamBufferingPolicy::unbounded());
    std::string identifier = makeUUIDString();
    {
        MutexLock guard(listenersLock_);
        continuations_.emplace(identifier, continuation);
    }
    continuation.setOnTermination([weak = weak_from_this(), identifier](StreamTermination) {
        if (auto fanout = weak.lock()) fanout->removeListener(identifier);
    });
    return stream;
}

void OrderedPhysicalInputFanout::removeListener(const std::string& identifier) {
    std::optional<AsyncStream<PhysicalInputEvent>::Continuation> removed;
    {
        MutexLock guard(listenersLock_);
        auto found = continuations_.find(identifier);
        if (found == continuations_.end()) return;
        removed.emplace(std::move(found->second));
        continuations_.erase(found);
    }
}

std::size_t OrderedPhysicalInputFanout::listenerCount() const {
    MutexLock guard(listenersLock_);
    return continuations_.size();
}

void OrderedPhysicalInputFanout::publishLocked(const PhysicalInputEvent& item) {
    std::vector<AsyncStream<PhysicalInputEvent>::Continuation> listeners;
    {
        MutexLock guard(listenersLock_);
        listeners.reserve(continuations_.size());
        for (const auto& [identifier, continuation] : continuations_) listeners.push_back(continuation);
    }
    for (const auto& listener : listeners) listener.yield(item);
}

void OrderedPhysicalInputFanout::publishKeyboard(const KeystrokeEvent& keystroke) {
    MutexLock guard(emissionLock_);
    publishLocked(PhysicalInputEvent::keyboard(keystroke));
}

void OrderedPhysicalInputFanout::yieldKeyboard(const std::vector<KeystrokeEvent>& keystrokes) {
    if (keystrokes.empty()) return;
    MutexLock guard(emissionLock_);
    for (const auto& keystroke : keystrokes) publishLocked(PhysicalInputEvent::keyboard(keystroke));
}

void OrderedPhysicalInputFanout::publishEventPostAccessChange(const EventPostAccessChange& change) {
    MutexLock guard(emissionLock_);
    publishLocked(PhysicalInputEvent::eventPostAccessChanged(change));
}

uint64_t OrderedPhysicalInputFanout::takePointerSequenceLocked() {
    uint64_t sequence = nextPointerSequence_;
    nextPointerSequence_ = nextGeneration(sequence);
    return sequence;
}

uint64_t OrderedPhysicalInputFanout::capturePointerGestureIdentifierLocked(PointerEventPhase phase) {
    switch (phase) {
        case PointerEventPhase::down: {
            uint64_t gesture = nextPointerGestureIdentifier_;
            nextPointerGestureIdentifier_ = nextGeneration(gesture);
            activePointerGestureIdentifier_ = gesture;
            cancelledActivePointerGestureIdentifier_.reset();
            return gesture;
        }
        case PointerEventPhase::dragged:
            return activePointerGestureIdentifier_.value_or(cancelledActivePointerGestureIdentifier_.value_or(0));
        case PointerEventPhase::up: {
            uint64_t gesture =
                activePointerGestureIdentifier_.value_or(cancelledActivePointerGestureIdentifier_.value_or(0));
            activePointerGestureIdentifier_.reset();
            cancelledActivePointerGestureIdentifier_.reset();
            return gesture;
        }
        case PointerEventPhase::scroll:
            return 0;
    }
    return 0;
}

void OrderedPhysicalInputFanout::publishPointerObservationLocked(PointerEventObservation observation) {
    if (observation.sequence == 0) {
        observation.sequence = takePointerSequenceLocked();
        observation.gestureIdentifier = capturePointerGestureIdentifierLocked(observation.phase);
    }
    if (observation.gestureIdentifier != 0 &&
        cancelledPointerGestureIdentifiers_.contains(observation.gestureIdentifier)) {
        return;
    }
    publishLocked(PhysicalInputEvent::pointer(std::move(observation)));
}

void OrderedPhysicalInputFanout::publishPointerObservation(PointerEventObservation observation) {
    MutexLock guard(emissionLock_);
    publishPointerObservationLocked(std::move(observation));
}

PointerEventReplay OrderedPhysicalInputFanout::orderPointerReplay(PointerEventReplay replay) {
    if (replay.phase == PointerEventPhase::scroll || replay.sequence != 0) return replay;
    MutexLock guard(emissionLock_);
    replay.sequence = takePointerSequenceLocked();
    replay.gestureIdentifier = capturePointerGestureIdentifierLocked(replay.phase);
    return replay;
}

void OrderedPhysicalInputFanout::cancelPointerCapture(PointerCaptureCancellationReason reason,
                                                      const HostFocusBoundaryCaptureFence::Snapshot& focusBoundaryCut) {
    MutexLock guard(emissionLock_);
    auto active = activePointerGestureIdentifier_;
    uint64_t sequence = takePointerSequenceLocked();
    activePointerGestureIdentifier_.reset();
    if (active) {
        cancelledActivePointerGestureIdentifier_ = active;
        cancelledPointerGestureIdentifiers_.insert(*active);
    }
    publishLocked(PhysicalInputEvent::pointerCaptureCancelled(PointerCaptureCancellationObservation{
        .sequence = sequence, .gestureIdentifier = active, .focusBoundaryCut = focusBoundaryCut, .reason = reason}));
}

void OrderedPhysicalInputFanout::finishAll() {
    std::map<std::string, AsyncStream<PhysicalInputEvent>::Continuation> finishing;
    MutexLock guard(emissionLock_);
    activePointerGestureIdentifier_.reset();
    cancelledActivePointerGestureIdentifier_.reset();
    cancelledPointerGestureIdentifiers_.clear();
    {
        MutexLock listeners(listenersLock_);
        std::swap(finishing, continuations_);
    }
    for (const auto& [identifier, continuation] : finishing) continuation.finish();
}

// MARK: Replay

void OrderedPhysicalInputFanout::terminalizeDeniedKeyboardReplay(const std::vector<KeyboardEventReplayDelivery>& deliveries) {
    for (const auto& delivery : deliveries) {
        if (!delivery.hostTextMutationGeneration || !delivery.replay.targetProcessIdentifier) continue;
        HostTextMutationCaptureFence::recordHostDelivery(*delivery.hostTextMutationGeneration,
                                                         *delivery.replay.targetProcessIdentifier);
        HostTextMutationCaptureFence::recordRuntimeResolution(delivery.hostTextMutationGeneration,
                                                              delivery.replay.targetProcessIdentifier);
    }
}

KeyboardEventReplayResult OrderedPhysicalInputFanout::replayKeyboard(
    const std::vector<KeyboardEventReplayDelivery>& deliveries,
    const std::shared_ptr<EventPostReplayAuthorization>& authorization) {
    if (deliveries.empty()) return KeyboardEventReplayResult::posted;
    MutexLock guard(emissionLock_);
    if (!authorization) {
        terminalizeDeniedKeyboardReplay(deliveries);
        return KeyboardEventReplayResult::discardedPostAccessDenied;
    }

    std::vector<PreparedKeyboardEventReplay> prepared;
    bool allPrepared = true;
    for (const auto& delivery : deliveries) {
        auto replay = KeyboardEventReplayer::prepare(delivery);
        if (!replay) {
            allPrepared = false;
            break;
        }
        prepared.push_back(std::move(*replay));
    }

    bool valid = eventPostAuthorization_->withReplayCommit(*authorization, [&]() REQUIRES(emissionLock_) {
        if (!allPrepared) return;
        for (std::size_t i = 0; i < deliveries.size(); ++i) {
            const auto& delivery = deliveries[i];
            prepared[i].post();
            if (delivery.hostTextMutationGeneration && delivery.replay.targetProcessIdentifier) {
                int32_t process = *delivery.replay.targetProcessIdentifier;
                HostTextMutationCaptureFence::recordHostDelivery(*delivery.hostTextMutationGeneration, process);
                // A keystroke that is emitted is resolved by whoever processes it.
                if (!delivery.semanticKeyDownToEmit) {
                    HostTextMutationCaptureFence::recordRuntimeResolution(delivery.hostTextMutationGeneration,
                                                                          process);
                }
            }
            if (delivery.semanticKeyDownToEmit) {
                publishLocked(PhysicalInputEvent::keyboard(*delivery.semanticKeyDownToEmit));
            }
        }
    });
    if (!valid) {
        terminalizeDeniedKeyboardReplay(deliveries);
        return KeyboardEventReplayResult::discardedPostAccessDenied;
    }
    return allPrepared ? KeyboardEventReplayResult::posted : KeyboardEventReplayResult::failed;
}

PointerEventReplayResult OrderedPhysicalInputFanout::replayPointer(
    PointerEventReplay replay, const std::shared_ptr<EventPostReplayAuthorization>& authorization,
    const std::function<void(const PointerEventReplay&)>& prepareHostDelivery) {
    MutexLock guard(emissionLock_);
    if (replay.phase != PointerEventPhase::scroll && replay.sequence == 0) {
        replay.sequence = takePointerSequenceLocked();
        replay.gestureIdentifier = capturePointerGestureIdentifierLocked(replay.phase);
    }
    if (replay.gestureIdentifier != 0 && cancelledPointerGestureIdentifiers_.contains(replay.gestureIdentifier)) {
        return PointerEventReplayResult::discardedCancelledGesture;
    }
    if (!authorization) return PointerEventReplayResult::discardedPostAccessDenied;

    auto result = PointerEventReplayResult::failed;
    bool valid = eventPostAuthorization_->withReplayCommit(*authorization, [&]() REQUIRES(emissionLock_) {
        if (prepareHostDelivery) prepareHostDelivery(replay);
        auto event = eventservices::Event::fromData(replay.eventData);
        if (!event || event->typeRawValue() != replay.eventTypeRawValue) return;
        CorvalineEventUserData::mark(*event);
        eventservices::postEvent(eventservices::EventTapLocation::hidEventTap, *event);
        if (replay.phase != PointerEventPhase::scroll) publishPointerObservationLocked(replay.observation());
        result = PointerEventReplayResult::posted;
    });
    return valid ? result : PointerEventReplayResult::discardedPostAccessDenied;
}

}  // namespace corvaline
