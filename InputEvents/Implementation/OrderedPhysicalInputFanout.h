#pragma once

// The single point through which every item of the ordered input stream leaves the library.
//
// Every emission (a keystroke or pointer observation from the tap thread, a pointer-capture
// cancellation, an event-post access change, a released or replayed keystroke) takes one
// emission lock and yields to every listener while holding it, so all listeners see one and
// the same order, and pointer sequence numbers and gesture identifiers are assigned in it.
// Replays post their events with the lock held too, so replayed input enters the stream exactly
// where it was posted.
//
// Lock order: the emission lock, then a replay authorization's lease lock, then the
// authorization state's lock, then the listeners lock or a fence lock. Any thread.

#include "InputEvents/Implementation/TappedKeystrokeSink.h"
#include "InputEvents/Models/EventPostAccess.h"
#include "InputEvents/Models/EventReplayResult.h"
#include "InputEvents/Models/KeyboardEventReplay.h"
#include "InputEvents/Models/PhysicalInputEvent.h"
#include "InputEvents/Models/PointerCaptureCancellation.h"
#include "InputEvents/Models/PointerEvent.h"
#include "Platform/Core/Concurrency/AsyncStream.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvaline {

class EventPostAuthorizationState;
class EventPostReplayAuthorization;

class OrderedPhysicalInputFanout final : public TappedKeystrokeSink,
                                         public std::enable_shared_from_this<OrderedPhysicalInputFanout> {
public:
    explicit OrderedPhysicalInputFanout(std::shared_ptr<EventPostAuthorizationState> eventPostAuthorization);
    OrderedPhysicalInputFanout(const OrderedPhysicalInputFanout&) = delete;
    OrderedPhysicalInputFanout& operator=(const OrderedPhysicalInputFanout&) = delete;

    // A new listener with an unbounded buffer: it receives what is emitted after this returns.
    // Ending the stream unregisters it.
    AsyncStream<PhysicalInputEvent> addListener();

    void publishKeyboard(const KeystrokeEvent& keystroke) override;
    // In list order, with nothing else in between.
    void yieldKeyboard(const std::vector<KeystrokeEvent>& keystrokes);
    // A sequenced observation keeps its sequence and gesture; an unsequenced one gets the next.
    // Observations of a cancelled gesture are dropped.
    void publishPointerObservation(PointerEventObservation observation);
    // Sequences a pointer record (scroll records and sequenced ones stay as they are).
    PointerEventReplay orderPointerReplay(PointerEventReplay replay);
    // Ends trust in the active pointer gesture: the rest of it is never published.
    void cancelPointerCapture(PointerCaptureCancellationReason reason,
                              const HostFocusBoundaryCaptureFence::Snapshot& focusBoundaryCut);
    void publishEventPostAccessChange(const EventPostAccessChange& change);
    // Finishes every listener and forgets every gesture.
    void finishAll();

    // MARK: Replay of consumed input

    // Posts the deliveries in order while `authorization` is valid, emitting each keystroke
    // right after its event. Without a valid authorization nothing is posted and the list's
    // text-mutation generations are settled for good.
    KeyboardEventReplayResult replayKeyboard(const std::vector<KeyboardEventReplayDelivery>& deliveries,
                                             const std::shared_ptr<EventPostReplayAuthorization>& authorization);
    // `prepareHostDelivery` is called with the sequenced record just before it is posted.
    PointerEventReplayResult replayPointer(PointerEventReplay replay,
                                           const std::shared_ptr<EventPostReplayAuthorization>& authorization,
                                           const std::function<void(const PointerEventReplay&)>& prepareHostDelivery);
    // Marks every generation of the list delivered and resolved; posts and emits nothing.
    static void terminalizeDeniedKeyboardReplay(const std::vector<KeyboardEventReplayDelivery>& deliveries);

    std::size_t listenerCount() const;

private:
    void publishLocked(const PhysicalInputEvent& item) REQUIRES(emissionLock_);
    void publishPointerObservationLocked(PointerEventObservation observation) REQUIRES(emissionLock_);
    uint64_t takePointerSequenceLocked() REQUIRES(emissionLock_);
    uint64_t capturePointerGestureIdentifierLocked(PointerEventPhase phase) REQUIRES(emissionLock_);
    void removeListener(const std::string& identifier);

    Mutex emissionLock_;
    mutable Mutex listenersLock_;
    std::map<std::string, AsyncStream<PhysicalInputEvent>::Continuation> continuations_ GUARDED_BY(listenersLock_);
    // Guarded by `emissionLock_`.
    uint64_t nextPointerSequence_ GUARDED_BY(emissionLock_) = 1;
    uint64_t nextPointerGestureIdentifier_ GUARDED_BY(emissionLock_) = 1;
    std::optional<uint64_t> activePointerGestureIdentifier_ GUARDED_BY(emissionLock_);
    std::optional<uint64_t> cancelledActivePointerGestureIdentifier_ GUARDED_BY(emissionLock_);
    std::set<uint64_t> cancelledPointerGestureIdentifiers_ GUARDED_BY(emissionLock_);
    const std::shared_ptr<EventPostAuthorizationState> eventPostAuthorization_;
};

}  // namespace corvaline
