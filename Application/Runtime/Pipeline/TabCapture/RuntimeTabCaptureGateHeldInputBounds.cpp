#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInputBounds.h"

#include <algorithm>

namespace corvaline::tabcapture {

std::optional<std::chrono::nanoseconds> HeldInputStallWatch::watch(uint64_t now, std::chrono::nanoseconds stallTimeout) {
    if (!startUptime_) startUptime_ = now;
    if (watchdogScheduled_) return std::nullopt;
    watchdogScheduled_ = true;
    const auto elapsed = std::chrono::nanoseconds(now - *startUptime_);
    return std::max(stallTimeout - elapsed, std::chrono::nanoseconds(0));
}

bool HeldInputStallWatch::hasStalledFor(uint64_t now, std::chrono::nanoseconds stallTimeout) {
    if (!startUptime_) startUptime_ = now;
    return std::chrono::nanoseconds(now - *startUptime_) >= stallTimeout;
}

}  // namespace corvaline::tabcapture
