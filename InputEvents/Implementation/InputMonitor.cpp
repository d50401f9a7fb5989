#include "InputEvents/Implementation/InputMonitor.h"

#include "InputEvents/Implementation/KeyboardGestureTracker.h"
#include "Platform/Core/Concurrency/OffThreadRelease.h"
#include "InputEvents/Implementation/OrderedPhysicalInputFanout.h"
#include "InputEvents/Models/InputMonitorError.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/SerialQueue.h"

#include <exception>
#include <type_traits>

namespace corvaline {

InputMonitor::InputMonitor() : InputMonitor(std::make_shared<EventPostAuthorizationState>()) {}

InputMonitor::InputMonitor(std::shared_ptr<EventPostAuthorizationState> eventPostAuthorization,
                           InputTapBridgeTimeouts tapTimeouts)
    : keyboardGestureTracker_(std::make_shared<KeyboardGestureTracker>()),
      eventPostAuthorization_(std::move(eventPostAuthorization)),
      physicalInputFanout_(std::make_shared<OrderedPhysicalInputFanout>(eventPostAuthorization_)),
      tapTimeouts_(tapTimeouts),
      queue_(std::make_shared<SerialQueue>(std::string(queueName))) {}

InputMonitor::~InputMonitor() {
    // A running bridge stops itself as it goes.
    tapBridge_.reset();
    releaseSerialQueue(std::move(queue_));
}

template <class T>
Async<T> InputMonitor::isolated(std::function<T()> body) {
    // The block keeps the monitor alive until it has run.
    auto self = shared_from_this();
    auto submit = [&self, &body](Continuation<T> continuation) {
        self->queue_->async([self, body = std::move(body), continuation]() mutable {
            resumeWithResultOf(continuation, body);
        });
    };
    co_return co_await withContinuation<T>(submit);
}

Async<AsyncStream<PhysicalInputEvent>> InputMonitor::physicalInputEvents() {
    auto fanout = physicalInputFanout_;
    return isolated<AsyncStream<PhysicalInputEvent>>([fanout] { return fanout->addListener(); });
}

Async<void> InputMonitor::start() {
    return isolated<void>([this] { startIsolated(); });
}

Async<bool> InputMonitor::stop() {
    return isolated<bool>([this] { return stopIsolated(); });
}

void InputMonitor::startIsolated() {
    if (state_ == LifecycleState::running) throw InputMonitorError(InputMonitorError::Case::alreadyRunning);
    auto bridge = std::make_shared<InputTapBridge>(keyboardGestureTracker_, eventPostAuthorization_, tapTimeouts_);
    std::weak_ptr<OrderedPhysicalInputFanout> weakFanout = physicalInputFanout_;
    eventPostAuthorization_->startMonitoring([weakFanout](const EventPostAccessChange& change) {
        if (auto fanout = weakFanout.lock()) fanout->publishEventPostAccessChange(change);
    });

    auto fanout = physicalInputFanout_;
    bridge->updateHandlers([&](InputTapBridge::Handlers& handlers) {
        handlers.keystrokeSink = fanout;
        handlers.pointerEventHandler = [fanout](const PointerEventObservation& observation) {
            // Scroll observations are never published.
            if (observation.phase != PointerEventPhase::scroll) fanout->publishPointerObservation(observation);
            return true;
        };
        handlers.storedPointerEventOrderer = [fanout](const PointerEventReplay& replay) {
            return fanout->orderPointerReplay(replay);
        };
        handlers.pointerCaptureCancellationHandler = [fanout](PointerCaptureCancellationReason reason,
                                                              const HostFocusBoundaryCaptureFence::Snapshot& cut) {
            fanout->cancelPointerCapture(reason, cut);
        };
    });
    bridge->updateHandlers([&](InputTapBridge::Handlers& handlers) { handlers.dispositionProvider = eventDispositionProvider_; });
    bridge->updateHandlers(
        [&](InputTapBridge::Handlers& handlers) { handlers.pointerDispositionProvider = pointerEventDispositionProvider_; });

    try {
        bridge->start();
    } catch (...) {
        eventPostAuthorization_->stopMonitoring();
        bridge.reset();
        throw;
    }
    tapBridge_ = std::move(bridge);
    state_ = LifecycleState::running;
}

bool InputMonitor::stopIsolated() {
    if (state_ == LifecycleState::idle) return true;
    // Waits for capture decisions and replays in flight; from here on nothing is captured or
    // replayed until a new session.
    eventPostAuthorization_->revokeCaptureSession();
    if (tapBridge_ && !tapBridge_->stop()) return false;
    tapBridge_.reset();
    eventPostAuthorization_->stopMonitoring();
    physicalInputFanout_->finishAll();
    state_ = LifecycleState::idle;
    return true;
}

Async<void> InputMonitor::setEventDispositionProvider(KeyboardDispositionProvider provider) {
    return isolated<void>([this, provider = std::move(provider)] {
        eventDispositionProvider_ = provider;
        if (tapBridge_) {
            tapBridge_->updateHandlers([&](InputTapBridge::Handlers& handlers) { handlers.dispositionProvider = provider; });
        }
    });
}

Async<void> InputMonitor::setPointerEventDispositionProvider(PointerDispositionProvider provider) {
    return isolated<void>([this, provider = std::move(provider)] {
        pointerEventDispositionProvider_ = provider;
        if (tapBridge_) {
            tapBridge_->updateHandlers(
                [&](InputTapBridge::Handlers& handlers) { handlers.pointerDispositionProvider = provider; });
        }
    });
}

std::shared_ptr<InputTapBridge> InputMonitor::tapBridgeForTesting() { return tapBridge_; }

// MARK: Synchronous operations

EventPostAccessStatus InputMonitor::eventPostAccessStatus() { return eventPostAuthorization_->refreshStatus(); }

std::shared_ptr<EventPostReplayAuthorization> InputMonitor::acquireEventPostReplayAuthorization() {
    auto generation = eventPostAuthorization_->authorizeReplayGeneration();
    if (!generation) return nullptr;
    return std::make_shared<EventPostReplayAuthorization>(eventPostAuthorization_, generation->captureSessionGeneration,
                                                          generation->commitLease);
}

KeyboardEventReplayResult InputMonitor::replayConsumedKeyboardEvents(
    const std::vector<KeyboardEventReplayDelivery>& deliveries,
    std::shared_ptr<EventPostReplayAuthorization> authorization) {
    auto result = deliveries.empty() ? KeyboardEventReplayResult::posted
                                     : physicalInputFanout_->replayKeyboard(deliveries, authorization);
    // One authorization serves exactly one replay call.
    if (authorization) authorization->commitLease()->finish();
    return result;
}

PointerEventReplayResult InputMonitor::replayConsumedPointerEvent(
    const PointerEventReplay& replay, std::shared_ptr<EventPostReplayAuthorization> authorization,
    std::function<void(const PointerEventReplay&)> prepareHostDelivery) {
    auto result = physicalInputFanout_->replayPointer(replay, authorization, prepareHostDelivery);
    if (authorization) authorization->commitLease()->finish();
    return result;
}

void InputMonitor::emitConsumedEvents(const std::vector<KeystrokeEvent>& keystrokes) {
    physicalInputFanout_->yieldKeyboard(keystrokes);
}

}  // namespace corvaline
