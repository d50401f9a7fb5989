#pragma once

// One decoded key of physical keyboard input.

#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"
#include "InputEvents/Models/KeyboardModifierFlags.h"
#include "InputEvents/Models/KeystrokeType.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline {

namespace eventservices {
class Event;
}

struct KeystrokeEvent {
    // Wall-clock seconds since 1 January 2001, taken when the event was decoded.
    double timestamp = 0;
    // The event's own timestamp in uptime nanoseconds.
    std::optional<uint64_t> sourceTimestampUptimeNanoseconds;
    // Uptime nanoseconds when the event was decoded; always present after decoding.
    std::optional<uint64_t> capturedUptimeNanoseconds;
    // The process the event is addressed to; absent when the event names none.
    std::optional<int32_t> targetProcessIdentifier;
    // The text-mutation fence's generation for this key: present only for a generic host text
    // mutation addressed to a known process.
    std::optional<uint64_t> hostTextMutationGeneration;
    // The focus-boundary generations when the key was decoded; always present after decoding.
    std::optional<HostFocusBoundaryCaptureFence::Snapshot> hostFocusBoundarySnapshot;
    uint16_t keyCode = 0;
    // The text the key produces; absent when empty.
    std::optional<std::string> characters;
    KeyboardModifierFlags modifiers;
    KeystrokeType type = KeystrokeType::systemKey();
    bool isAutorepeat = false;

    // Decodes a key-down, key-up or flags-changed event; absent for every other kind of event.
    // A key that is a generic host text mutation for a known process takes the next generation
    // of the text-mutation fence.
    static std::optional<KeystrokeEvent> from(const eventservices::Event& event);

    // Whether the key is an ordinary change of the focused field's text (typing, deletion,
    // return, and Command with v, x or z) rather than a shortcut, navigation or system key.
    static bool isGenericHostTextMutation(const KeystrokeType& type, KeyboardModifierFlags modifiers);
    bool isGenericHostTextMutation() const { return isGenericHostTextMutation(type, modifiers); }

    // Milliseconds between the event's own timestamp and its decoding; absent when either is
    // unknown, when the source is later than the capture, or above 60 seconds.
    std::optional<double> tapDeliveryDelayMs() const;
};

}  // namespace corvaline
