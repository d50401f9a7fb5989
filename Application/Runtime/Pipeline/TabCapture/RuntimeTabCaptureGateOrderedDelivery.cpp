#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateOrderedDelivery.h"

#include <algorithm>

namespace corvaline::tabcapture {

std::chrono::nanoseconds orderedDeliveryRetryDelay(int64_t consecutiveFailures) {
    const int64_t exponent = std::min<int64_t>(std::max<int64_t>(consecutiveFailures - 1, 0), 5);
    return std::chrono::milliseconds(std::min<int64_t>(100 * (int64_t{1} << exponent), 2000));
}

std::vector<OrderedDeliveryWork> OrderedDelivery::takeForDelivery() {
    std::vector<OrderedDeliveryWork> work = std::move(pendingWork_);
    pendingWork_.clear();
    if (work.empty()) return work;
    const bool invalidates = std::any_of(work.begin(), work.end(), [](const OrderedDeliveryWork& item) {
        if (item.delivery.is<RuntimeOrderedInputDelivery::ReplayPointer>()) return true;
        auto keyboard = item.delivery.as<RuntimeOrderedInputDelivery::ReplayKeyboard>();
        if (!keyboard) return false;
        const auto& flags = item.keyboardInvalidationFlags;
        return !flags || flags->size() != keyboard->deliveries.size() || std::find(flags->begin(), flags->end(), true) != flags->end();
    });
    flight_ = invalidates ? OrderedDeliveryFlight::invalidatingPhysicalSuggestion : OrderedDeliveryFlight::inFlight;
    return work;
}

std::vector<OrderedDeliveryWork> OrderedDelivery::takeForHandBack() {
    std::vector<OrderedDeliveryWork> work = std::move(pendingWork_);
    pendingWork_.clear();
    recoveryBlocked_ = false;
    consecutiveFailureCount_ = 0;
    return work;
}

void OrderedDelivery::noteListDelivered() {
    flight_ = OrderedDeliveryFlight::idle;
    consecutiveFailureCount_ = 0;
    recoveryBlocked_ = false;
}

int64_t OrderedDelivery::noteFailureAndBlock() {
    ++consecutiveFailureCount_;
    recoveryBlocked_ = true;
    return consecutiveFailureCount_;
}

std::optional<std::chrono::nanoseconds> OrderedDelivery::scheduleRetry() {
    if (retryScheduled_) return std::nullopt;
    retryScheduled_ = true;
    return orderedDeliveryRetryDelay(consecutiveFailureCount_);
}

}  // namespace corvaline::tabcapture
