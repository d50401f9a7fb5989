#pragma once

// What the event tap keeps of a captured key event, so that a consumed key can be posted again
// exactly as it was, and the gesture (key-down to key-up) it belongs to.

#include "InputEvents/Models/KeystrokeEvent.h"
#include "Platform/Core/CaseVariant.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace corvaline {

struct KeyboardGestureID {
    // Which gesture tracker issued the identifier.
    uint64_t sourceIdentifier = 0;
    // Never 0 when a tracker issued it.
    uint64_t rawValue = 0;

    static KeyboardGestureID withRawValue(uint64_t rawValue);
    auto operator<=>(const KeyboardGestureID&) const = default;
};

struct KeyboardEventPhase {
    struct KeyDown {
        bool isAutorepeat = false;
        bool operator==(const KeyDown&) const = default;
    };
    struct KeyUp {
        bool operator==(const KeyUp&) const = default;
    };
    struct FlagsChanged {
        bool operator==(const FlagsChanged&) const = default;
    };

    CaseVariant<KeyDown, KeyUp, FlagsChanged> value;

    static KeyboardEventPhase keyDown(bool isAutorepeat);
    static KeyboardEventPhase keyUp();
    static KeyboardEventPhase flagsChanged();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool isKeyDown() const { return is<KeyDown>(); }
    bool operator==(const KeyboardEventPhase&) const = default;
};
extern template class CaseVariant<
    KeyboardEventPhase::KeyDown, KeyboardEventPhase::KeyUp, KeyboardEventPhase::FlagsChanged>;

struct KeyboardEventReplay {
    KeyboardGestureID gestureID;
    KeyboardEventPhase phase = KeyboardEventPhase::keyUp();
    // This event ends its gesture.
    bool closesGesture = false;
    uint16_t keyCode = 0;
    std::optional<int32_t> targetProcessIdentifier;
    // The event must be posted again at the HID level rather than to one process.
    bool requiresHIDReplay = false;
    uint32_t eventTypeRawValue = 0;
    // The serialization of the captured event.
    std::vector<uint8_t> eventData;
    bool operator==(const KeyboardEventReplay&) const = default;
};

// What the keyboard disposition provider is shown for one captured key event.
struct KeyboardEventCapture {
    KeyboardEventReplay replay;
    // Key-down events only.
    std::optional<KeystrokeEvent> semanticKeyDown;
};

struct KeyboardReplayDestination {
    struct ProcessIdentifier {
        int32_t processIdentifier;
        bool operator==(const ProcessIdentifier&) const = default;
    };
    struct HidEventTap {
        bool operator==(const HidEventTap&) const = default;
    };

    CaseVariant<ProcessIdentifier, HidEventTap> value;

    static KeyboardReplayDestination processIdentifier(int32_t processIdentifier);
    static KeyboardReplayDestination hidEventTap();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const KeyboardReplayDestination&) const = default;
};
extern template class CaseVariant<
    KeyboardReplayDestination::ProcessIdentifier, KeyboardReplayDestination::HidEventTap>;

struct KeyboardEventReplayDelivery {
    KeyboardEventReplay replay;
    KeyboardReplayDestination destination;
    // Emitted to the ordered input stream once the event has been posted.
    std::optional<KeystrokeEvent> semanticKeyDownToEmit;
    std::optional<uint64_t> hostTextMutationGeneration;

    // Without a generation of its own, the delivery takes the one of the keystroke it emits.
    KeyboardEventReplayDelivery(KeyboardEventReplay replay, KeyboardReplayDestination destination,
                                std::optional<KeystrokeEvent> semanticKeyDownToEmit,
                                std::optional<uint64_t> hostTextMutationGeneration = std::nullopt);
};

}  // namespace corvaline

template <>
struct std::hash<corvaline::KeyboardGestureID> {
    std::size_t operator()(const corvaline::KeyboardGestureID& id) const noexcept {
        return std::hash<uint64_t>{}(id.sourceIdentifier * 0x9E3779B97F4A7C15ull ^ id.rawValue);
    }
};
