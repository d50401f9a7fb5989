#include "InputEvents/Models/InputEventAccessProbeReport.h"

#include <array>

namespace corvaline {

namespace {
constexpr std::array<InputEventAccessProbeFailure, 4> allFailures{
    InputEventAccessProbeFailure::eventPostAccessDenied,
    InputEventAccessProbeFailure::processImageChanged,
    InputEventAccessProbeFailure::eventTapCreationFailed,
    InputEventAccessProbeFailure::eventTapCleanupTimedOut,
};
}  // namespace

std::string_view rawValue(InputEventAccessProbeFailure failure) {
    switch (failure) {
        case InputEventAccessProbeFailure::eventPostAccessDenied: return "eventPostAccessDenied";
        case InputEventAccessProbeFailure::processImageChanged: return "processImageChanged";
        case InputEventAccessProbeFailure::eventTapCreationFailed: return "eventTapCreationFailed";
        case InputEventAccessProbeFailure::eventTapCleanupTimedOut: return "eventTapCleanupTimedOut";
    }
    return "";
}

std::optional<InputEventAccessProbeFailure> inputEventAccessProbeFailure(std::string_view value) {
    for (auto failure : allFailures) {
        if (rawValue(failure) == value) return failure;
    }
    return std::nullopt;
}

InputEventAccessProbeReport InputEventAccessProbeReport::available() {
    return {.canCreateDefaultEventTap = true, .canPostEvents = true, .failure = std::nullopt};
}

}  // namespace corvaline
