#pragma once

// The input source of the system: one per process, created at start-up. It owns the tap bridge
// of each capture start, the keyboard gesture tracker, the event-post authorization state and
// the ordered fan-out through which every item of the input stream leaves the library.
//
// Its isolated operations (start, stop, new listeners, provider changes) run one at a time on
// its own serial queue; the synchronous ones touch only the fan-out and the authorization
// state, which carry their own locks, and never wait for that queue.

#include "InputEvents/Implementation/InputTapBridge.h"
#include "InputEvents/Protocols/KeystrokeEventSource.h"

#include <memory>
#include <string_view>

namespace corvaline {

class KeyboardGestureTracker;
class OrderedPhysicalInputFanout;
class SerialQueue;

class InputMonitor final : public KeystrokeEventSource, public std::enable_shared_from_this<InputMonitor> {
public:
    enum class LifecycleState { idle,
                                running };

    static constexpr std::string_view queueName = "com.corvaline.input-monitor";

    // The production wiring: the system's event-post access check and the application image as
    // it is now.
    InputMonitor();
    InputMonitor(std::shared_ptr<EventPostAuthorizationState> eventPostAuthorization,
                 InputTapBridgeTimeouts tapTimeouts = {});
    ~InputMonitor() override;
    InputMonitor(const InputMonitor&) = delete;
    InputMonitor& operator=(const InputMonitor&) = delete;

    Async<AsyncStream<PhysicalInputEvent>> physicalInputEvents() override;
    Async<void> start() override;
    Async<bool> stop() override;

    EventPostAccessStatus eventPostAccessStatus() override;
    std::shared_ptr<EventPostReplayAuthorization> acquireEventPostReplayAuthorization() override;
    KeyboardEventReplayResult replayConsumedKeyboardEvents(
        const std::vector<KeyboardEventReplayDelivery>& deliveries,
        std::shared_ptr<EventPostReplayAuthorization> authorization) override;
    PointerEventReplayResult replayConsumedPointerEvent(
        const PointerEventReplay& replay, std::shared_ptr<EventPostReplayAuthorization> authorization,
        std::function<void(const PointerEventReplay&)> prepareHostDelivery) override;
    void emitConsumedEvents(const std::vector<KeystrokeEvent>& keystrokes) override;

    Async<void> setEventDispositionProvider(KeyboardDispositionProvider provider) override;
    Async<void> setPointerEventDispositionProvider(PointerDispositionProvider provider) override;

    // For tests.
    const std::shared_ptr<KeyboardGestureTracker>& keyboardGestureTracker() const { return keyboardGestureTracker_; }
    std::shared_ptr<InputTapBridge> tapBridgeForTesting();

private:
    template <class T>
    Async<T> isolated(std::function<T()> body);

    void startIsolated();
    bool stopIsolated();

    // Touched only on the queue.
    LifecycleState state_ = LifecycleState::idle;
    std::shared_ptr<InputTapBridge> tapBridge_;
    KeyboardDispositionProvider eventDispositionProvider_;
    PointerDispositionProvider pointerEventDispositionProvider_;

    const std::shared_ptr<KeyboardGestureTracker> keyboardGestureTracker_;
    const std::shared_ptr<EventPostAuthorizationState> eventPostAuthorization_;
    const std::shared_ptr<OrderedPhysicalInputFanout> physicalInputFanout_;
    const InputTapBridgeTimeouts tapTimeouts_;
    std::shared_ptr<SerialQueue> queue_;
};

}  // namespace corvaline
