#pragma once

// Observed pointer input: one mouse-button, drag or scroll-wheel event, and the exact copy of
// it that a consumed event is posted again from.

#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"
#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvaline {

namespace eventservices {
class Event;
}

enum class PointerEventPhase { down,
                               dragged,
                               up,
                               scroll };
enum class PointerEventButton { primary,
                                secondary,
                                other };

std::string_view name(PointerEventPhase phase);
std::string_view name(PointerEventButton button);

// Global display coordinates, as the event reports them.
struct PointerEventScreenLocation {
    double x = 0;
    double y = 0;
    bool operator==(const PointerEventScreenLocation&) const = default;
};

struct PointerEventObservation {
    PointerEventPhase phase;
    std::optional<int32_t> targetProcessIdentifier;
    // Absent for scroll.
    std::optional<PointerEventButton> button;
    bool hasAnyModifier;
    // Never negative.
    int64_t clickCount;
    // 0 until the ordered input stream sequences the observation.
    uint64_t sequence;
    // 0 = none.
    uint64_t gestureIdentifier;
    std::optional<int64_t> mouseEventNumber;
    std::optional<PointerEventScreenLocation> screenLocation;
    std::optional<HostFocusBoundaryCaptureFence::Snapshot> focusBoundarySnapshot;
    std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputCaptureSnapshot;

    // Stores a negative click count as 0.
    PointerEventObservation(PointerEventPhase phase, std::optional<int32_t> targetProcessIdentifier,
                            std::optional<PointerEventButton> button, bool hasAnyModifier,
                            int64_t clickCount, uint64_t sequence, uint64_t gestureIdentifier,
                            std::optional<int64_t> mouseEventNumber,
                            std::optional<PointerEventScreenLocation> screenLocation,
                            std::optional<HostFocusBoundaryCaptureFence::Snapshot> focusBoundarySnapshot,
                            std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputCaptureSnapshot);

    // Decodes a mouse-button, drag or scroll-wheel event; absent for every other type. Sequence
    // and gesture are left 0 for the ordered stream to assign.
    static std::optional<PointerEventObservation> capturing(
        const eventservices::Event& event,
        std::optional<HostFocusBoundaryCaptureFence::Snapshot> focusBoundarySnapshot,
        std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputCaptureSnapshot);

    bool operator==(const PointerEventObservation&) const = default;
};

struct PointerEventReplay {
    PointerEventPhase phase;
    std::optional<int32_t> targetProcessIdentifier;
    std::optional<PointerEventButton> button;
    bool hasAnyModifier = false;
    int64_t clickCount = 0;
    uint64_t sequence = 0;
    uint64_t gestureIdentifier = 0;
    int64_t mouseEventNumber = 0;
    PointerEventScreenLocation screenLocation;
    std::optional<HostFocusBoundaryCaptureFence::Snapshot> focusBoundarySnapshot;
    std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputCaptureSnapshot;
    uint32_t eventTypeRawValue = 0;
    // The serialization of the whole event, which a replay re-creates it from.
    std::vector<uint8_t> eventData;

    // Decodes like `PointerEventObservation::capturing` and keeps the event's serialization;
    // absent for other types and when the event cannot be serialized.
    static std::optional<PointerEventReplay> capturing(
        const eventservices::Event& event,
        std::optional<HostFocusBoundaryCaptureFence::Snapshot> focusBoundarySnapshot,
        std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputCaptureSnapshot);

    PointerEventObservation observation() const;
};

}  // namespace corvaline
