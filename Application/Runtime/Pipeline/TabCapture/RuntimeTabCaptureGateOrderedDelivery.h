#pragma once

// The Tab capture gate's ordered delivery and its recovery: the work waiting for the delivery
// queue, the delivery on its way, and the retry after failed deliveries; and the watch on held
// input that waits without progress. The gate holds both under its own lock; only the gate uses
// them.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace corvaline::tabcapture {

struct OrderedDeliveryState {
    std::vector<OrderedDeliveryWork> pendingWork;
    OrderedDeliveryFlight flight = OrderedDeliveryFlight::idle;
    bool recoveryBlocked = false;
    bool retryScheduled = false;
    int64_t consecutiveFailureCount = 0;

    bool isInFlight() const { return flight != OrderedDeliveryFlight::idle; }
};

struct HeldInputStallWatch {
    // When held input last started waiting, or last made progress while waiting.
    std::optional<uint64_t> startUptime;
    bool watchdogScheduled = false;

    void noteProgress() { startUptime.reset(); }
};

}  // namespace corvaline::tabcapture
