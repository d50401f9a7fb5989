#pragma once

// The simulated keyboard and mouse: what a person at the desk types and clicks. Each event
// enters the simulated input system as hardware input, addressed to the front application, and
// every call returns once the event has passed the taps (and reached the application or been
// consumed); false when that did not happen in time.

#include "Platform/EventServices/Event.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvaline::eventservices {

class SimulatedHIDSource final {
public:
    SimulatedHIDSource() = delete;

    static bool post(Event event);

    static bool keyDown(uint16_t keyCode, uint64_t flags = 0, std::u16string_view characters = {},
                        bool isAutorepeat = false);
    static bool keyUp(uint16_t keyCode, uint64_t flags = 0, std::u16string_view characters = {});
    static bool flagsChanged(uint16_t keyCode, uint64_t flags);

    // One press and release per character on a US layout: letters (upper case with Shift),
    // digits, space and the unshifted punctuation keys. A character without a key posts nothing
    // of the text and answers false.
    static bool typeText(std::u16string_view text);

    // The US-layout virtual key code of a character and whether it needs Shift.
    struct Key {
        uint16_t keyCode;
        bool shift;
    };
    static std::optional<Key> keyFor(char16_t character);

    // Mouse events carry the hardware's mouse event number: a press takes a new one, every other
    // mouse event the number of the latest press.
    static bool mouse(EventType type, EventLocation location, int64_t clickState = 1, uint64_t flags = 0);
    static bool scroll(EventLocation location, int64_t delta);

private:
    static int64_t mouseEventNumber(EventType type);
};

}  // namespace corvaline::eventservices
