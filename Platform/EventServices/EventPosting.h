#pragma once

// Posting synthetic input. Every posted event is stamped with this process as its poster; the
// call returns at once and never waits for the taps the event passes.

#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/EventTap.h"

#include <cstdint>

namespace corvaline::eventservices {

// Into the event stream at a tap location: the taps there and after it see the event, then the
// front application receives it.
void postEvent(EventTapLocation location, const Event& event);

// To one application only; no tap sees it.
void postEventToProcess(int32_t processIdentifier, const Event& event);

}  // namespace corvaline::eventservices
