#include "Platform/Desktop/GlobalEventMonitor.h"

#include "Platform/Desktop/SimulatedDesktop.h"

namespace corvaline::desktop {

Observation GlobalEventMonitor::add(uint64_t mask, std::function<void(const eventservices::Event&)> handler) {
    return SimulatedDesktop::shared().addMonitor(mask, std::move(handler));
}

}  // namespace corvaline::desktop
