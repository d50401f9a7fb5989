#pragma once

// The mark of events this system posts itself (replayed input, typed suggestions): the event
// tap lets them pass untouched.
//
// A mark in the event's user-data field alone could be copied by any other process, whose
// keystrokes would then change a host's text without passing the capture fences. An event is
// therefore this system's own only when it carries the marker and the event services report
// this process as its poster; every poster of the system stamps both.

#include <cstdint>

namespace corvaline {

namespace eventservices {
class Event;
}

struct CorvalineEventUserData {
    CorvalineEventUserData() = delete;

    // A fixed 48-bit value in the 64-bit source user-data field.
    static constexpr int64_t generatedByCorvaline = 0x436F7276616C;

    // Writes the marker and this process as the event's source.
    static void mark(eventservices::Event& event);
    // The marker is present and the event's source is this process.
    static bool isGeneratedByCorvaline(const eventservices::Event& event);
};

}  // namespace corvaline
