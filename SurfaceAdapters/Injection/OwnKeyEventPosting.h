#pragma once

#include "Platform/EventServices/Event.h"
#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"

namespace corvaline {

// Marks a key-down and its key-up as this system's own, so that its event tap lets them pass, and
// posts them in that order to the destination: the process it names, else the session's tap.
void postOwnKeyPair(eventservices::Event& keyDown, eventservices::Event& keyUp,
                    const SuggestionKeyboardEventPostDestination& destination);

}  // namespace corvaline
