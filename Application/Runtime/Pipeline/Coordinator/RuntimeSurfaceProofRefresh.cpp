#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefresh.h"

#include "Platform/Core/Identifiers.h"

#include <utility>

namespace corvaline {

std::string_view name(RuntimeSurfaceProofRefreshReason reason) {
    switch (reason) {
        case RuntimeSurfaceProofRefreshReason::appSwitch: return "appSwitch";
        case RuntimeSurfaceProofRefreshReason::mouseFocusChanged: return "mouseFocusChanged";
        case RuntimeSurfaceProofRefreshReason::caretMoved: return "caretMoved";
        case RuntimeSurfaceProofRefreshReason::viewportChanged: return "viewportChanged";
        case RuntimeSurfaceProofRefreshReason::nonTextKeyCommand: return "nonTextKeyCommand";
        case RuntimeSurfaceProofRefreshReason::hostTextSettled: return "hostTextSettled";
    }
    return "appSwitch";
}

std::optional<RuntimeSurfaceProofRefreshReason> runtimeSurfaceProofRefreshReason(std::string_view rawValue) {
    for (auto reason : {RuntimeSurfaceProofRefreshReason::appSwitch, RuntimeSurfaceProofRefreshReason::mouseFocusChanged,
                        RuntimeSurfaceProofRefreshReason::caretMoved, RuntimeSurfaceProofRefreshReason::viewportChanged,
                        RuntimeSurfaceProofRefreshReason::nonTextKeyCommand,
                        RuntimeSurfaceProofRefreshReason::hostTextSettled}) {
        if (name(reason) == rawValue) return reason;
    }
    return std::nullopt;
}

RuntimeSurfaceProofRefresh::RuntimeSurfaceProofRefresh(
    RuntimeSurfaceProofRefreshReason reason, RuntimeSurfaceProofRefreshOrigin origin,
    std::optional<std::string> targetBundleId, std::optional<int32_t> targetProcessIdentifier,
    bool allowsAdapterActivation, bool isPretypingSurfaceAcquisition,
    std::optional<uint64_t> idleModelPreparationCancellationGeneration,
    std::optional<uint64_t> hostTextMutationGenerationFence, std::optional<uint64_t> hostTextMutationResolutionFence)
    : routingIdentifier_(makeUUIDString()),
      reason_(reason),
      origin_(std::move(origin)),
      targetBundleId_(std::move(targetBundleId)),
      targetProcessIdentifier_(targetProcessIdentifier),
      allowsAdapterActivation_(allowsAdapterActivation),
      isPretypingSurfaceAcquisition_(isPretypingSurfaceAcquisition),
      hostTextMutationGenerationFence_(hostTextMutationGenerationFence),
      hostTextMutationResolutionFence_(hostTextMutationResolutionFence) {
    if (isPretypingSurfaceAcquisition && idleModelPreparationCancellationGeneration) {
        idleModelPreparationToken_ = AutocompleteIdleModelPreparationToken{
            .focusRoutingIdentifier = routingIdentifier_,
            .interactiveCancellationGeneration = *idleModelPreparationCancellationGeneration};
    }
}

RuntimeSurfaceProofRefresh RuntimeSurfaceProofRefresh::retriedPretypingAcquisition() const {
    RuntimeSurfaceProofRefresh retried = *this;
    retried.routingIdentifier_ = makeUUIDString();
    retried.reason_ = RuntimeSurfaceProofRefreshReason::appSwitch;
    retried.isPretypingSurfaceAcquisition_ = true;
    return retried;
}

RuntimeSurfaceProofRefreshOrigin RuntimeSurfaceProofRefreshOrigin::pointerHostDelivery(uint64_t gestureIdentifier) {
    return {PointerHostDelivery{gestureIdentifier}};
}

RuntimeSurfaceProofRefreshOrigin RuntimeSurfaceProofRefreshOrigin::independent() { return {Independent{}}; }

template class CaseVariant<
    RuntimeSurfaceProofRefreshOrigin::PointerHostDelivery, RuntimeSurfaceProofRefreshOrigin::Independent>;

}  // namespace corvaline
