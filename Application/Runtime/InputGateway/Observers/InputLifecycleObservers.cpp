#include "Application/Runtime/InputGateway/Observers/InputLifecycleObservers.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Desktop/GlobalEventMonitor.h"
#include "Platform/Desktop/Workspace.h"

#include <chrono>
#include <utility>

namespace corvaline {

namespace {

using desktop::GlobalEventMonitor;
using eventservices::Event;
using eventservices::EventType;

std::optional<int64_t> mouseEventNumberOf(const Event& event) {
    return event.integerField(eventservices::EventField::mouseEventNumber);
}

}  // namespace

void InputLifecycleObservers::start(Callback onAppSwitchObserved, Callback onAppSwitch,
                                    DeliveryCallback onMouseFocusChanged, DeliveryCallback onPointerDragDelivered,
                                    DeliveryCallback onPointerUpDelivered, Callback onViewportChanged) {
    CORVALINE_ASSERT_MAIN_THREAD();
    stop();
    appSwitchObserver_ = desktop::Workspace::observeActivations(
        [onAppSwitchObserved = std::move(onAppSwitchObserved),
         onAppSwitch = std::move(onAppSwitch)](const desktop::RunningApplication&) {
            CORVALINE_ASSERT_MAIN_THREAD();
            // The boundary is recorded at once; the heavier handling runs after the notification.
            onAppSwitchObserved();
            Task<void>::start([onAppSwitch]() -> Async<void> {
                onAppSwitch();
                co_return;
            });
        });
    screenParametersObserver_ = desktop::Workspace::observeScreenParameters([onViewportChanged] {
        Task<void>::start([onViewportChanged]() -> Async<void> {
            onViewportChanged();
            co_return;
        });
    });
    mouseFocusMonitor_ = GlobalEventMonitor::add(
        GlobalEventMonitor::mask(EventType::leftMouseDown) | GlobalEventMonitor::mask(EventType::rightMouseDown) |
            GlobalEventMonitor::mask(EventType::otherMouseDown),
        [onMouseFocusChanged = std::move(onMouseFocusChanged)](const Event& event) {
            Task<void>::start([onMouseFocusChanged, number = mouseEventNumberOf(event)]() -> Async<void> {
                onMouseFocusChanged(number);
                co_return;
            });
        });
    pointerDragDeliveryMonitor_ = GlobalEventMonitor::add(
        GlobalEventMonitor::mask(EventType::leftMouseDragged),
        [onPointerDragDelivered = std::move(onPointerDragDelivered)](const Event& event) {
            CORVALINE_ASSERT_MAIN_THREAD();
            onPointerDragDelivered(mouseEventNumberOf(event));
        });
    pointerUpDeliveryMonitor_ = GlobalEventMonitor::add(
        GlobalEventMonitor::mask(EventType::leftMouseUp),
        [onPointerUpDelivered = std::move(onPointerUpDelivered)](const Event& event) {
            CORVALINE_ASSERT_MAIN_THREAD();
            onPointerUpDelivered(mouseEventNumberOf(event));
        });
    scrollViewportMonitor_ = GlobalEventMonitor::add(
        GlobalEventMonitor::mask(EventType::scrollWheel),
        [weakSelf = weak_from_this(), onViewportChanged = std::move(onViewportChanged)](const Event&) {
            Task<void>::start([weakSelf, onViewportChanged]() -> Async<void> {
                if (auto self = weakSelf.lock()) self->handleScrollViewportEvent(onViewportChanged);
                co_return;
            });
        });
}

void InputLifecycleObservers::stop() {
    for (auto* observation : {&appSwitchObserver_, &screenParametersObserver_, &mouseFocusMonitor_,
                              &pointerDragDeliveryMonitor_, &pointerUpDeliveryMonitor_, &scrollViewportMonitor_}) {
        if (*observation) (*observation)->cancel();
        observation->reset();
    }
    if (trailingScrollRefreshTask_) trailingScrollRefreshTask_->cancel();
    trailingScrollRefreshTask_.reset();
    lastScrollRefreshUptimeNanoseconds_.reset();
}

void InputLifecycleObservers::handleScrollViewportEvent(const Callback& onViewportChanged) {
    const uint64_t now = Clock::uptimeNanoseconds();
    if (!lastScrollRefreshUptimeNanoseconds_ || now - *lastScrollRefreshUptimeNanoseconds_ >= scrollThrottleNanoseconds) {
        if (trailingScrollRefreshTask_) trailingScrollRefreshTask_->cancel();
        trailingScrollRefreshTask_.reset();
        lastScrollRefreshUptimeNanoseconds_ = now;
        onViewportChanged();
        return;
    }
    if (trailingScrollRefreshTask_) trailingScrollRefreshTask_->cancel();
    trailingScrollRefreshTask_ = Task<void>::start([weakSelf = weak_from_this(), onViewportChanged]() -> Async<void> {
        if (!co_await sleepFor(std::chrono::nanoseconds(scrollThrottleNanoseconds))) co_return;
        auto self = weakSelf.lock();
        if (!self || isCurrentTaskCancelled()) co_return;
        self->trailingScrollRefreshTask_.reset();
        self->lastScrollRefreshUptimeNanoseconds_ = Clock::uptimeNanoseconds();
        onViewportChanged();
    });
}

}  // namespace corvaline
