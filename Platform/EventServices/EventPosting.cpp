#include "Platform/EventServices/EventPosting.h"

#include "Platform/EventServices/SimulatedEventHost.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

namespace corvaline::eventservices {

void postEvent(EventTapLocation location, const Event& event) {
    SimulatedInputSystem::shared().post(location, event, currentProcessIdentifier());
}

void postEventToProcess(int32_t processIdentifier, const Event& event) {
    SimulatedInputSystem::shared().postToProcess(processIdentifier, event, currentProcessIdentifier());
}

}  // namespace corvaline::eventservices
