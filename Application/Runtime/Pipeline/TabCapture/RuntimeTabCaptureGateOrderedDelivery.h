#pragma once

// The Tab capture gate's ordered delivery: the work waiting for the delivery queue, the list on
// its way, and the recovery after lists that failed.
//
// Its rules: one delivery list is on its way at a time, and work made meanwhile waits for it;
// consecutive failures count up until a list is delivered, and while recovery is blocked held
// input stays held; at most one retry is scheduled at a time, 100 ms after the first failure,
// doubling to 2 s. The gate holds it under its lock.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvaline::tabcapture {

// 100 ms after the first failure, doubling to 2 s.
std::chrono::nanoseconds orderedDeliveryRetryDelay(int64_t consecutiveFailures);

class OrderedDelivery final {
public:
    void queue(OrderedDeliveryWork work) { pendingWork_.push_back(std::move(work)); }
    const std::vector<OrderedDeliveryWork>& pendingWork() const { return pendingWork_; }
    bool hasWork() const { return !pendingWork_.empty(); }
    // Work waits or a list is on its way.
    bool isBusy() const { return !pendingWork_.empty() || isInFlight(); }
    bool isInFlight() const { return flight_ != OrderedDeliveryFlight::idle; }
    // The list on its way replays input that invalidates the drawn suggestion.
    bool invalidatesDrawnSuggestion() const { return flight_ == OrderedDeliveryFlight::invalidatingPhysicalSuggestion; }
    // The waiting work, now the list on its way; empty, and nothing on its way, when none waits.
    std::vector<OrderedDeliveryWork> takeForDelivery();
    // The waiting work, handed back to the app after failing open; recovery starts afresh.
    std::vector<OrderedDeliveryWork> takeForHandBack();

    void noteListDelivered();
    // The list on its way stopped short.
    void noteListStopped() { flight_ = OrderedDeliveryFlight::idle; }
    // What failed is held again, and held input waits for the recovery: answers the consecutive
    // failures.
    int64_t noteFailureAndBlock();
    bool isRecoveryBlocked() const { return recoveryBlocked_; }
    // Blocked, or a failure not yet followed by a delivered list.
    bool isRecovering() const { return recoveryBlocked_ || consecutiveFailureCount_ > 0; }
    // The retry's delay, unless one is scheduled already.
    std::optional<std::chrono::nanoseconds> scheduleRetry();
    void noteRetryDue() { retryScheduled_ = false; }
    // A retry lets held input go again.
    void unblock() { recoveryBlocked_ = false; }

private:
    std::vector<OrderedDeliveryWork> pendingWork_;
    OrderedDeliveryFlight flight_ = OrderedDeliveryFlight::idle;
    bool recoveryBlocked_ = false;
    bool retryScheduled_ = false;
    int64_t consecutiveFailureCount_ = 0;
};

}  // namespace corvaline::tabcapture
