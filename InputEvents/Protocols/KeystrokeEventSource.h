#pragma once

// How the rest of the system starts and stops input capture, installs its disposition
// providers, reads the ordered input stream, asks about event-post access, and replays or
// releases the input its providers consumed.
//
// The asynchronous operations may suspend; the synchronous ones may be called from any thread
// and never suspend. The disposition providers are called on the event tap's thread while the
// system waits for the tap's answer: they must not wait for the main thread or for anything that
// waits for the tap thread. Without a keyboard provider every key passes and is emitted; without
// a pointer provider every pointer event passes. The source keeps nothing of a consumed event:
// the provider's owner keeps the capture and later replays it, drops it, or releases its
// keystroke to the stream.

#include "InputEvents/Implementation/EventPostAuthorizationState.h"
#include "InputEvents/Models/EventDispositions.h"
#include "InputEvents/Models/EventPostAccess.h"
#include "InputEvents/Models/EventReplayResult.h"
#include "InputEvents/Models/KeyboardEventReplay.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "InputEvents/Models/PhysicalInputEvent.h"
#include "InputEvents/Models/PointerEvent.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/AsyncStream.h"

#include <functional>
#include <memory>
#include <vector>

namespace corvaline {

class KeystrokeEventSource {
public:
    using KeyboardDispositionProvider = std::function<KeystrokeEventDisposition(const KeyboardEventCapture&)>;
    using PointerDispositionProvider = std::function<PointerEventDisposition(const PointerEventReplay&)>;

    virtual ~KeystrokeEventSource() = default;

    // A new listener of the ordered stream.
    virtual Async<AsyncStream<PhysicalInputEvent>> physicalInputEvents() = 0;
    // Only the keystrokes (only the pointer observations) of a new listener, in its order.
    // Ending the returned stream ends the listener.
    virtual Async<AsyncStream<KeystrokeEvent>> events();
    virtual Async<AsyncStream<PointerEventObservation>> pointerEvents();

    // Throws `InputMonitorError`.
    virtual Async<void> start() = 0;
    virtual Async<bool> stop() = 0;

    virtual EventPostAccessStatus eventPostAccessStatus() = 0;
    // Null when the state refuses. One authorization serves exactly one replay call.
    virtual std::shared_ptr<EventPostReplayAuthorization> acquireEventPostReplayAuthorization() = 0;
    virtual KeyboardEventReplayResult replayConsumedKeyboardEvents(
        const std::vector<KeyboardEventReplayDelivery>& deliveries,
        std::shared_ptr<EventPostReplayAuthorization> authorization) = 0;
    // `prepareHostDelivery` is called with the record just before it is posted.
    virtual PointerEventReplayResult replayConsumedPointerEvent(
        const PointerEventReplay& replay, std::shared_ptr<EventPostReplayAuthorization> authorization,
        std::function<void(const PointerEventReplay&)> prepareHostDelivery) = 0;
    // Releases consumed keystrokes to the stream without replaying their events.
    virtual void emitConsumedEvents(const std::vector<KeystrokeEvent>& keystrokes) = 0;

    virtual Async<void> setEventDispositionProvider(KeyboardDispositionProvider provider) = 0;
    virtual Async<void> setPointerEventDispositionProvider(PointerDispositionProvider provider) = 0;
};

}  // namespace corvaline
