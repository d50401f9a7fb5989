#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateRecords.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"

#include <array>
#include <functional>

namespace corvaline {

std::optional<RuntimeOrderedInputDelivery> RuntimeOrderedInputDelivery::withoutSemanticKeyDowns() const {
    if (auto keyboard = as<ReplayKeyboard>()) {
        auto deliveries = keyboard->deliveries;
        for (auto& delivery : deliveries) {
            delivery.semanticKeyDownToEmit.reset();
        }
        return replayKeyboard(std::move(deliveries));
    }
    if (is<ReplayPointer>()) return *this;
    return std::nullopt;
}

namespace {

struct ResetReasonNames {
    RuntimeOrderedInputResetReason reason;
    std::string_view name;
    std::string_view rawValue;
};

constexpr std::array<ResetReasonNames, 4> resetReasonNames{{
    {RuntimeOrderedInputResetReason::capacityExceeded, "capacityExceeded", "orderedInputCapacityExceeded"},
    {RuntimeOrderedInputResetReason::deliveryFailed, "deliveryFailed", "orderedInputDeliveryFailed"},
    {RuntimeOrderedInputResetReason::physicalSuggestionOwnerUnavailable, "physicalSuggestionOwnerUnavailable",
     "physicalSuggestionOwnerUnavailable"},
    {RuntimeOrderedInputResetReason::replayUnavailable, "replayUnavailable", "orderedInputReplayUnavailable"},
}};

}  // namespace

std::string_view name(RuntimeOrderedInputResetReason reason) {
    for (const auto& entry : resetReasonNames) {
        if (entry.reason == reason) return entry.name;
    }
    return {};
}

std::string_view rawValue(RuntimeOrderedInputResetReason reason) {
    for (const auto& entry : resetReasonNames) {
        if (entry.reason == reason) return entry.rawValue;
    }
    return {};
}

std::optional<RuntimeOrderedInputResetReason> runtimeOrderedInputResetReason(std::string_view raw) {
    for (const auto& entry : resetReasonNames) {
        if (entry.rawValue == raw) return entry.reason;
    }
    return std::nullopt;
}

namespace tabcapture {

std::size_t OrderedMutationIdentityHash::operator()(const OrderedMutationIdentity& identity) const noexcept {
    auto combine = [](std::size_t seed, std::size_t value) {
        return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
    };
    std::size_t seed = identity.targetProcessIdentifier ? combine(1, std::hash<int32_t>{}(*identity.targetProcessIdentifier)) : 0;
    seed = combine(seed, std::hash<uint16_t>{}(identity.keyCode));
    // Negative zero equals zero and must hash like it.
    const double timestamp = identity.timestamp == 0 ? 0.0 : identity.timestamp;
    seed = combine(seed, std::hash<double>{}(timestamp));
    seed = combine(seed, identity.sourceTimestampUptimeNanoseconds
                             ? combine(1, std::hash<uint64_t>{}(*identity.sourceTimestampUptimeNanoseconds))
                             : 0);
    return seed;
}

bool CapturedTab::matches(const KeystrokeEvent& event) const {
    if (!event.type.is<KeystrokeType::Tab>()) return false;
    if (eventTargetProcessIdentifier) {
        if (event.targetProcessIdentifier != eventTargetProcessIdentifier) return false;
    } else if (event.targetProcessIdentifier && event.targetProcessIdentifier != activeTargetProcessIdentifier) {
        return false;
    }
    return event.keyCode == keyCode && event.timestamp == timestamp &&
           event.sourceTimestampUptimeNanoseconds == sourceTimestampUptimeNanoseconds;
}

}  // namespace tabcapture

RuntimeBufferedPlainTabTarget RuntimeBufferedPlainTabTarget::exact(SuggestionAcceptanceCaptureContract capture) {
    return {Exact{std::move(capture)}};
}

RuntimeBufferedPlainTabTarget RuntimeBufferedPlainTabTarget::futureSuccessor() { return {FutureSuccessor{}}; }

RuntimeOrderedInputDelivery RuntimeOrderedInputDelivery::replayKeyboard(
    std::vector<KeyboardEventReplayDelivery> deliveries) {
    return {ReplayKeyboard{std::move(deliveries)}};
}

RuntimeOrderedInputDelivery RuntimeOrderedInputDelivery::replayPointer(PointerEventReplay replay) {
    return {ReplayPointer{std::move(replay)}};
}

RuntimeOrderedInputDelivery RuntimeOrderedInputDelivery::emitCapturedTab(KeystrokeEvent keyDown) {
    return {EmitCapturedTab{std::move(keyDown)}};
}

RuntimeOrderedInputBarrierResolutionRequest RuntimeOrderedInputBarrierResolutionRequest::runtimeReset(
    RuntimeOrderedInputResetReason reason) {
    return {RuntimeReset{reason}};
}

RuntimeOrderedInputBarrierResolutionRequest RuntimeOrderedInputBarrierResolutionRequest::physicalSuggestionClear(
    std::string publisherID) {
    return {PhysicalSuggestionClear{std::move(publisherID)}};
}

template class CaseVariant<
    RuntimeBufferedPlainTabTarget::Exact, RuntimeBufferedPlainTabTarget::FutureSuccessor>;
template class CaseVariant<
    RuntimeOrderedInputDelivery::ReplayKeyboard, RuntimeOrderedInputDelivery::ReplayPointer,
    RuntimeOrderedInputDelivery::EmitCapturedTab>;
template class CaseVariant<
    RuntimeOrderedInputBarrierResolutionRequest::RuntimeReset,
    RuntimeOrderedInputBarrierResolutionRequest::PhysicalSuggestionClear>;

}  // namespace corvaline
