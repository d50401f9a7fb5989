#pragma once

// Local event monitors: mouse presses in this application's own windows (the toolkit's windows
// and the status item's button), delivered on the main thread before the window handles them.
// A monitor only looks: the event always goes on to its window. Locations are in global display
// coordinates (origin at the top left of the main display, y down), as in every event record.

#include "Platform/Desktop/Observation.h"
#include "Platform/EventServices/Event.h"

#include <cstdint>
#include <functional>

namespace corvaline::desktop {

class LocalEventMonitor final {
public:
    LocalEventMonitor() = delete;

    // Mask bits as GlobalEventMonitor::mask. Left and right presses are reported.
    static Observation add(uint64_t mask, std::function<void(const eventservices::Event&)> handler);

    // For the stand-ins: a press in one of this application's windows that the toolkit does not
    // see (the simulated status-item button).
    static void deliver(const eventservices::Event& event);
};

}  // namespace corvaline::desktop
