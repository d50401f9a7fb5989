#include "InputEvents/Implementation/HostPointerButtonState.h"

#include "Platform/EventServices/SimulatedEventHost.h"

namespace corvaline {

bool HostPointerButtonState::isPrimaryButtonPressed() {
    return eventservices::isMouseButtonDown(eventservices::MouseButton::left);
}

}  // namespace corvaline
