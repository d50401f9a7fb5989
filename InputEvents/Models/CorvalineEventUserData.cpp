#include "InputEvents/Models/CorvalineEventUserData.h"

#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/SimulatedEventHost.h"

namespace corvaline {

using eventservices::EventField;

void CorvalineEventUserData::mark(eventservices::Event& event) {
    event.setIntegerField(EventField::sourceUserData, generatedByCorvaline);
    event.setIntegerField(EventField::sourceProcessIdentifier,
                          eventservices::currentProcessIdentifier());
}

bool CorvalineEventUserData::isGeneratedByCorvaline(const eventservices::Event& event) {
    return event.integerField(EventField::sourceUserData) == generatedByCorvaline &&
           event.integerField(EventField::sourceProcessIdentifier) ==
               eventservices::currentProcessIdentifier();
}

}  // namespace corvaline
