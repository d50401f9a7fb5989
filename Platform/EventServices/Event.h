#pragma once

// The platform's input event record: one keyboard, pointer or tap notification event as the
// event services hand it to a tap and accept it for posting.
//
// An event carries its type, its flags (modifier bits in the platform's positions, device bits
// below them), an uptime timestamp in machine time units (see MachineTimebase), a location in
// global display coordinates, numbered integer fields and, for keyboard events, the Unicode
// string the key produces as UTF-16 code units. `data()` serializes the whole event and
// `fromData` re-creates it, so that a consumed event can be kept as bytes and posted later.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::eventservices {

// Event types by their platform numbers. Values outside this list are carried as they are.
enum class EventType : uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    // Notifications a tap receives in place of an event when the platform switched it off.
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

constexpr uint32_t rawValue(EventType type) { return static_cast<uint32_t>(type); }

// Numbered integer fields. Any number may be set and read; these are the ones the input
// subsystem reads or writes.
enum class EventField : uint32_t {
    mouseEventNumber = 0,
    clickState = 1,
    mouseButtonNumber = 3,
    mouseDeltaX = 4,
    mouseDeltaY = 5,
    keyboardAutorepeat = 8,
    keyCode = 9,
    keyboardType = 10,
    scrollDeltaAxis1 = 11,
    scrollDeltaAxis2 = 12,
    targetProcessIdentifier = 40,
    // Written by the event services when an event is posted: the poster's process identifier.
    // 0 for events from the hardware.
    sourceProcessIdentifier = 41,
    // Free for the poster: 64 bits it may use to recognise its own events.
    sourceUserData = 42,
};

// Bits of an event's flags.
struct EventFlag {
    // Device-independent modifier bits.
    static constexpr uint64_t capsLock = uint64_t{1} << 16;
    static constexpr uint64_t shift = uint64_t{1} << 17;
    static constexpr uint64_t control = uint64_t{1} << 18;
    static constexpr uint64_t option = uint64_t{1} << 19;
    static constexpr uint64_t command = uint64_t{1} << 20;
    static constexpr uint64_t numericPad = uint64_t{1} << 21;
    static constexpr uint64_t help = uint64_t{1} << 22;
    static constexpr uint64_t function = uint64_t{1} << 23;
    static constexpr uint64_t modifierMask = 0x00FF0000;

    // Device-dependent bits: which physical modifier key is down.
    static constexpr uint64_t leftControl = 0x1;
    static constexpr uint64_t leftShift = 0x2;
    static constexpr uint64_t rightShift = 0x4;
    static constexpr uint64_t leftCommand = 0x8;
    static constexpr uint64_t rightCommand = 0x10;
    static constexpr uint64_t leftOption = 0x20;
    static constexpr uint64_t rightOption = 0x40;
    static constexpr uint64_t rightControl = 0x2000;

    static constexpr uint64_t nonCoalesced = 0x100;
};

struct EventLocation {
    double x = 0;
    double y = 0;
    bool operator==(const EventLocation&) const = default;
};

class Event final {
public:
    explicit Event(EventType type = EventType::null);

    // A key-down, key-up or flags-changed event for a virtual key code. The timestamp is the
    // current uptime.
    static Event keyboard(EventType type, uint16_t keyCode, uint64_t flags = 0,
                          std::u16string_view characters = {});
    // A mouse button or drag event at a location; the button number follows from the type.
    static Event mouse(EventType type, EventLocation location, int64_t clickState = 1,
                       uint64_t flags = 0);
    static Event scrollWheel(EventLocation location, int64_t deltaAxis1, int64_t deltaAxis2 = 0,
                             uint64_t flags = 0);
    static Event tapDisabled(EventType notification);

    EventType type() const { return type_; }
    uint32_t typeRawValue() const { return rawValue(type_); }
    void setType(EventType type) { type_ = type; }

    uint64_t flags() const { return flags_; }
    void setFlags(uint64_t flags) { flags_ = flags; }

    // Machine time units since boot; 0 means the event has no timestamp.
    uint64_t timestamp() const { return timestamp_; }
    void setTimestamp(uint64_t timestamp) { timestamp_ = timestamp; }

    EventLocation location() const { return location_; }
    void setLocation(EventLocation location) { location_ = location; }

    // An unset field reads as 0.
    int64_t integerField(EventField field) const;
    void setIntegerField(EventField field, int64_t value);
    const std::map<uint32_t, int64_t>& integerFields() const { return integerFields_; }

    // The key's Unicode string. `copyUnicodeString` copies as many units as fit into `buffer`
    // and answers the full length of the string, which may be larger than what was copied.
    std::u16string_view unicodeString() const { return unicodeString_; }
    std::size_t copyUnicodeString(std::span<char16_t> buffer) const;
    void setUnicodeString(std::u16string_view units) { unicodeString_ = units; }

    // The serialized event; absent when the event cannot be serialized.
    std::optional<std::vector<uint8_t>> data() const;
    // The event a serialization describes; absent for bytes that are not one.
    static std::optional<Event> fromData(std::span<const uint8_t> bytes);

    // Scripted fault for tests: this event refuses to serialize. Not part of the serialization.
    void setRefusesSerialization(bool refuses) { refusesSerialization_ = refuses; }

    // Equality of everything the serialization carries.
    bool operator==(const Event& other) const;

private:
    EventType type_;
    uint64_t flags_ = 0;
    uint64_t timestamp_ = 0;
    EventLocation location_;
    std::map<uint32_t, int64_t> integerFields_;
    std::u16string unicodeString_;
    bool refusesSerialization_ = false;
};

}  // namespace corvaline::eventservices
