#include "InputEvents/Implementation/EventFields.h"

#include "Platform/EventServices/Event.h"

#include <limits>

namespace corvaline {

std::optional<int32_t> eventTargetProcessIdentifier(const eventservices::Event& event) {
    int64_t target = event.integerField(eventservices::EventField::targetProcessIdentifier);
    if (target < 1 || target > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(target);
}

}  // namespace corvaline
