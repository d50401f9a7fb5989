#pragma once

// Held input the Tab capture gate hands back to the app after failing open: one event per unit,
// in the order typed, with what arrived on the tap while it was on its way. It goes out a list
// at a time; a list that fails comes back to the front and is retried, so nothing is dropped and
// nothing typed later overtakes it. The gate holds it under its lock.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateRecords.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <unordered_set>
#include <vector>

namespace corvaline::tabcapture {

class HeldInputHandBack final {
public:
    // Units waiting or a list on its way.
    bool isPending() const { return !units_.empty() || inFlight_; }
    // Pending and not stalled: it delivered something within `stallTimeout`.
    bool isMoving(uint64_t now, std::chrono::nanoseconds stallTimeout) const;

    // Starts the hand-back's clock unless one is already on its way.
    void begin(uint64_t now);
    // One event per unit of `delivery`, without semantic key-downs; a captured Tab's emission is
    // no key of the app's and is left out, and so are the gestures in `leftOut`.
    void append(const RuntimeOrderedInputDelivery& delivery, const std::unordered_set<KeyboardGestureID>& leftOut = {});
    // Replays that were not delivered go back to the front, ahead of what joined meanwhile.
    void putBackUndelivered(const std::vector<RuntimeOrderedInputDelivery>& undelivered, uint64_t now);

    // The units as delivery lists (consecutive key events joined), marked on their way; empty
    // while a list is on its way or a retry is due, or when `canDeliver` is false.
    std::vector<RuntimeOrderedInputDelivery> takeForDelivery(bool canDeliver);
    void noteDelivered(uint64_t now) { progressUptime_ = now; }
    // The list came back undelivered; answers the consecutive failures, for the retry's delay.
    int64_t noteFailureAndScheduleRetry();
    void noteListNotDelivered() { inFlight_ = false; }
    void noteListDelivered();
    void noteRetryDue() { retryScheduled_ = false; }

private:
    std::deque<RuntimeOrderedInputDelivery> units_;
    bool inFlight_ = false;
    bool retryScheduled_ = false;
    int64_t failureCount_ = 0;
    // When the hand-back began or last delivered something.
    uint64_t progressUptime_ = 0;
};

}  // namespace corvaline::tabcapture
