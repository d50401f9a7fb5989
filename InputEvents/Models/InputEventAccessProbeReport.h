#pragma once

// Whether input capture would work right now, as one trial start and stop of an event tap found.

#include <optional>
#include <string_view>

namespace corvaline {

enum class InputEventAccessProbeFailure {
    // The process may not post events.
    eventPostAccessDenied,
    // The executable or its signature resources changed on disk, or cannot be identified.
    processImageChanged,
    // The tap could not be started for any other reason.
    eventTapCreationFailed,
    // The tap started but could not be stopped cleanly.
    eventTapCleanupTimedOut,
};

// The raw value is the case name.
std::string_view rawValue(InputEventAccessProbeFailure failure);
std::optional<InputEventAccessProbeFailure> inputEventAccessProbeFailure(std::string_view rawValue);

struct InputEventAccessProbeReport {
    // A tap was created and started.
    bool canCreateDefaultEventTap = false;
    // Posting events is permitted as far as the probe could tell.
    bool canPostEvents = false;
    std::optional<InputEventAccessProbeFailure> failure;

    bool isAvailable() const { return canCreateDefaultEventTap && canPostEvents && !failure; }
    static InputEventAccessProbeReport available();

    bool operator==(const InputEventAccessProbeReport&) const = default;
};

}  // namespace corvaline
