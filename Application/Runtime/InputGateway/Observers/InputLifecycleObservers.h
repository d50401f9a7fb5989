#pragma once

// What the input gateway learns besides the event tap: which application became active, when
// the screens changed, and what other applications actually received (pointer-downs, left
// drags, left pointer-ups, scrolling), each turned into one callback on the main thread.
// Scrolling is throttled: at most one viewport callback per 80 ms, and one trailing callback
// 80 ms after the last suppressed event. Main thread only.

#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Desktop/Observation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvaline {

class InputLifecycleObservers final : public std::enable_shared_from_this<InputLifecycleObservers> {
public:
    using Callback = std::function<void()>;
    // With the host's mouse event number.
    using DeliveryCallback = std::function<void(std::optional<int64_t>)>;

    static constexpr uint64_t scrollThrottleNanoseconds = 80'000'000;

    // A second start replaces everything the first installed. An activation calls
    // `onAppSwitchObserved` at once and `onAppSwitch` in a task of its own; drags and pointer-ups
    // are reported synchronously, pointer-downs, screen changes and scrolling in tasks.
    void start(Callback onAppSwitchObserved, Callback onAppSwitch, DeliveryCallback onMouseFocusChanged,
               DeliveryCallback onPointerDragDelivered, DeliveryCallback onPointerUpDelivered, Callback onViewportChanged);
    void stop();
    bool isStarted() const { return appSwitchObserver_.has_value(); }

private:
    void handleScrollViewportEvent(const Callback& onViewportChanged);

    std::optional<desktop::Observation> appSwitchObserver_;
    std::optional<desktop::Observation> screenParametersObserver_;
    std::optional<desktop::Observation> mouseFocusMonitor_;
    std::optional<desktop::Observation> pointerDragDeliveryMonitor_;
    std::optional<desktop::Observation> pointerUpDeliveryMonitor_;
    std::optional<desktop::Observation> scrollViewportMonitor_;
    std::optional<Task<void>> trailingScrollRefreshTask_;
    std::optional<uint64_t> lastScrollRefreshUptimeNanoseconds_;
};

}  // namespace corvaline
