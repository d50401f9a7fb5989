// The handlers the controller registers on the Tab capture gate, and the resolution of the
// gate's barriers: held input flows again only once the runtime reset or the clear it asked for
// has been done.

#include "Application/Runtime/InputGateway/Gates/InputDispositionProviders.h"
#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/Pipeline/RuntimeTabCaptureGate.h"
#include "InputEvents/Protocols/KeystrokeEventSource.h"

#include <utility>

namespace corvaline {

RuntimeInputCaptureLease InputController::installOrderedInputDeliveryHandlers() {
    std::weak_ptr<KeystrokeEventSource> source = inputMonitor_;
    // Called on the gate's queue: all the work goes to the main thread. When the controller is
    // gone the barrier stays unresolved, and the gate's held-input bounds let the input go.
    auto onBarrierResolution = [weakSelf = weak_from_this()](const RuntimeOrderedInputBarrierResolution& resolution) {
        Task<void>::start([weakSelf, resolution]() -> Async<void> {
            auto self = weakSelf.lock();
            if (!self) co_return;
            co_await self->resolveBarrier(resolution);
        });
    };
    return tabCaptureGate_->setOrderedInputDeliveryHandler(InputDispositionProviders::replayAuthorizationProvider(source),
                                                           InputDispositionProviders::orderedInputDeliveryHandler(
                                                               source, pointerDragDeliveryCaptureRegistry_),
                                                           std::move(onBarrierResolution));
}

Async<void> InputController::resolveBarrier(RuntimeOrderedInputBarrierResolution resolution) {
    std::string resetReason;
    if (const auto* clear = resolution.request.as<RuntimeOrderedInputBarrierResolutionRequest::PhysicalSuggestionClear>()) {
        const RuntimePhysicalSuggestionClearSettlement settlement =
            co_await runtimeEventHandler_->clearPhysicalSuggestionDisplay(clear->publisherID);
        if (confirmsPhysicalDisplayEmpty(settlement)) {
            tabCaptureGate_->resumeOrderedInput(resolution.identifier);
            co_return;
        }
        resetReason = "physicalSuggestionClearUnsettled:" + std::string(name(settlement)) + ":" + clear->publisherID;
    } else {
        const auto& reset = *resolution.request.as<RuntimeOrderedInputBarrierResolutionRequest::RuntimeReset>();
        resetReason = InputDispositionProviders::barrierResetReason(reset.reason);
    }
    co_await resetRuntimeNow(std::nullopt, std::move(resetReason));
    resetFocusBoundaryRuntimeTracking();
    tabCaptureGate_->resumeOrderedInput(resolution.identifier);
}

}  // namespace corvaline
