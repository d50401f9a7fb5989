#pragma once

// A break in pointer capture: the platform switched the tap off for a while, so no pointer
// gesture that spanned the gap can be trusted.

#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvaline {

enum class PointerCaptureCancellationReason {
    eventTapDisabledByTimeout,
    eventTapDisabledByUserInput,
    eventTapHealthCheckRecovery,
};

std::string_view name(PointerCaptureCancellationReason reason);

struct PointerCaptureCancellationObservation {
    // From the same counter as pointer observation sequences.
    uint64_t sequence = 0;
    // The pointer gesture that was active, if any.
    std::optional<uint64_t> gestureIdentifier;
    HostFocusBoundaryCaptureFence::Snapshot focusBoundaryCut;
    PointerCaptureCancellationReason reason = PointerCaptureCancellationReason::eventTapDisabledByTimeout;
    bool operator==(const PointerCaptureCancellationObservation&) const = default;
};

}  // namespace corvaline
