#pragma once

// Readings of platform event fields shared by the keyboard and pointer decoders.

#include <cstdint>
#include <optional>

namespace corvaline {

namespace eventservices {
class Event;
}

// The process the event is addressed to: the target field when it is at least 1.
std::optional<int32_t> eventTargetProcessIdentifier(const eventservices::Event& event);

}  // namespace corvaline
