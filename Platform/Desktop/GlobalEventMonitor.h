#pragma once

// Global event monitors: the events that other applications received (what passed the event
// taps and reached another process), delivered on the main executor. Events this process
// receives are not reported.

#include "Platform/Desktop/Observation.h"
#include "Platform/EventServices/Event.h"

#include <cstdint>
#include <functional>

namespace corvaline::desktop {

class GlobalEventMonitor final {
public:
    GlobalEventMonitor() = delete;

    // The mask bit of an event type (types from 0 to 63).
    static constexpr uint64_t mask(eventservices::EventType type) {
        return uint64_t{1} << eventservices::rawValue(type);
    }

    // Mouse events carry their mouse event number (field mouseEventNumber).
    static Observation add(uint64_t mask, std::function<void(const eventservices::Event&)> handler);
};

}  // namespace corvaline::desktop
