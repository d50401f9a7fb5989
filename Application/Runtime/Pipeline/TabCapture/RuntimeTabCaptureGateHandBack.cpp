#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHandBack.h"

namespace corvaline::tabcapture {

namespace {

void appendUnits(std::deque<RuntimeOrderedInputDelivery>& units, const RuntimeOrderedInputDelivery& delivery,
                 const std::unordered_set<KeyboardGestureID>& leftOut) {
    if (auto keyboard = delivery.as<RuntimeOrderedInputDelivery::ReplayKeyboard>()) {
        for (const auto& entry : keyboard->deliveries) {
            if (leftOut.contains(entry.replay.gestureID)) continue;
            // The same replay, without its semantic key-down.
            units.push_back(RuntimeOrderedInputDelivery::replayKeyboard({KeyboardEventReplayDelivery(
                entry.replay, entry.destination, std::nullopt, entry.hostTextMutationGeneration)}));
        }
    } else if (delivery.is<RuntimeOrderedInputDelivery::ReplayPointer>()) {
        units.push_back(delivery);
    }
}

}  // namespace

bool HeldInputHandBack::isMoving(uint64_t now, std::chrono::nanoseconds stallTimeout) const {
    return isPending() && now - progressUptime_ < static_cast<uint64_t>(stallTimeout.count());
}

void HeldInputHandBack::begin(uint64_t now) {
    if (!isPending()) progressUptime_ = now;
}

void HeldInputHandBack::append(const RuntimeOrderedInputDelivery& delivery,
                               const std::unordered_set<KeyboardGestureID>& leftOut) {
    appendUnits(units_, delivery, leftOut);
}

void HeldInputHandBack::putBackUndelivered(const std::vector<RuntimeOrderedInputDelivery>& undelivered, uint64_t now) {
    begin(now);
    std::deque<RuntimeOrderedInputDelivery> units;
    for (const auto& delivery : undelivered) appendUnits(units, delivery, {});
    units_.insert(units_.begin(), units.begin(), units.end());
}

std::vector<RuntimeOrderedInputDelivery> HeldInputHandBack::takeForDelivery(bool canDeliver) {
    if (units_.empty() || inFlight_ || retryScheduled_ || !canDeliver) return {};
    std::vector<RuntimeOrderedInputDelivery> deliveries;
    std::vector<KeyboardEventReplayDelivery> batch;
    auto appendBatch = [&] {
        if (batch.empty()) return;
        deliveries.push_back(RuntimeOrderedInputDelivery::replayKeyboard(std::move(batch)));
        batch.clear();
    };
    for (auto& unit : units_) {
        if (auto keyboard = unit.as<RuntimeOrderedInputDelivery::ReplayKeyboard>()) {
            batch.insert(batch.end(), keyboard->deliveries.begin(), keyboard->deliveries.end());
        } else {
            appendBatch();
            deliveries.push_back(std::move(unit));
        }
    }
    appendBatch();
    units_.clear();
    inFlight_ = true;
    return deliveries;
}

int64_t HeldInputHandBack::noteFailureAndScheduleRetry() {
    retryScheduled_ = true;
    return ++failureCount_;
}

void HeldInputHandBack::noteListDelivered() {
    inFlight_ = false;
    failureCount_ = 0;
}

}  // namespace corvaline::tabcapture
