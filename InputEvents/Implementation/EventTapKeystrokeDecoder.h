#pragma once

// The pieces of decoding a keystroke from a platform keyboard event.

#include "InputEvents/Models/KeyboardModifierFlags.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

namespace eventservices {
class Event;
}

struct EventTapKeystrokeDecoder {
    EventTapKeystrokeDecoder() = delete;

    // The eight modifier bits of the event flags, bit for bit; nothing else.
    static KeyboardModifierFlags modifierFlags(uint64_t eventFlags);

    // The whole Unicode string the event reports, as UTF-8; absent when empty. A lone surrogate
    // in the event's string reads as U+FFFD.
    static std::optional<std::string> characters(const eventservices::Event& event);

    // Text a person typed, as opposed to a control character (Control held) or a private-use
    // glyph (function keys): no scalar of general category Cc or Co.
    static bool isUserText(std::string_view text);
};

// Event timestamps in uptime nanoseconds.
struct CGEventTiming {
    CGEventTiming() = delete;

    // Absent for a timestamp of 0, when the machine timebase cannot be read or has a zero
    // denominator, and when the result does not fit 64 bits.
    static std::optional<uint64_t> uptimeNanoseconds(uint64_t timestamp);
};

}  // namespace corvaline
