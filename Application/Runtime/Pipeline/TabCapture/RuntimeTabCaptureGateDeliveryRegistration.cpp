#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateDeliveryRegistration.h"
#include "Platform/Core/Generation.h"

#include <utility>

namespace corvaline::tabcapture {

namespace {

template <class Function>
std::shared_ptr<const Function> shared(Function function) {
    return function ? std::make_shared<const Function>(std::move(function)) : nullptr;
}

}  // namespace

RuntimeInputCaptureLease DeliveryRegistration::registerHandlers(ReplayAuthorizationProvider authorizationProvider,
                                                                OrderedInputDeliveryHandler handler,
                                                                BarrierResolutionHandler onBarrierResolution) {
    if (handler) {
        inputCaptureGeneration_ = nextGeneration(inputCaptureGeneration_);
        semanticDelivery_ = SemanticDelivery::open;
    }
    authorizationProvider_ = shared(std::move(authorizationProvider));
    deliveryHandler_ = shared(std::move(handler));
    barrierResolutionHandler_ = shared(std::move(onBarrierResolution));
    return RuntimeInputCaptureLease{.generation = inputCaptureGeneration_};
}

void DeliveryRegistration::terminalizeForPipelineStop() {
    inputCaptureGeneration_ = nextGeneration(inputCaptureGeneration_);
    semanticDelivery_ = SemanticDelivery::terminalizedForStoppedPipeline;
}

void DeliveryRegistration::advanceSemanticGeneration() { semanticGeneration_ = nextGeneration(semanticGeneration_); }

OrderedDeliveryWork DeliveryRegistration::work(RuntimeOrderedInputDelivery delivery,
                                               std::optional<RuntimeOrderedInputDelivery> terminalFallback,
                                               std::optional<std::vector<bool>> keyboardInvalidationFlags,
                                               Authorization authorization) const {
    return OrderedDeliveryWork{.delivery = std::move(delivery),
                               .authorizationProvider = authorization == Authorization::replay ? authorizationProvider_ : nullptr,
                               .handler = deliveryHandler_,
                               .semanticGeneration = semanticGeneration_,
                               .terminalFallback = std::move(terminalFallback),
                               .keyboardInvalidationFlags = std::move(keyboardInvalidationFlags)};
}

void DeliveryRegistration::requestRuntimeReset(RuntimeOrderedInputResetReason reason) {
    if (!pendingRequest_ || pendingRequest_->is<RuntimeOrderedInputBarrierResolutionRequest::PhysicalSuggestionClear>()) {
        pendingRequest_ = RuntimeOrderedInputBarrierResolutionRequest::runtimeReset(reason);
    }
}

void DeliveryRegistration::requestPhysicalSuggestionClear(const std::string& publisherID) {
    if (!pendingRequest_) {
        pendingRequest_ = RuntimeOrderedInputBarrierResolutionRequest::physicalSuggestionClear(publisherID);
    } else if (auto clear = pendingRequest_->as<RuntimeOrderedInputBarrierResolutionRequest::PhysicalSuggestionClear>();
               clear && clear->publisherID != publisherID) {
        pendingRequest_ = RuntimeOrderedInputBarrierResolutionRequest::runtimeReset(
            RuntimeOrderedInputResetReason::physicalSuggestionOwnerUnavailable);
    }
}

std::optional<DeliveryRegistration::Dispatch> DeliveryRegistration::dispatchPendingRequest() {
    if (activeResolution_ || !pendingRequest_ || !barrierResolutionHandler_) return std::nullopt;
    const uint64_t identifier = nextResolutionIdentifier_;
    nextResolutionIdentifier_ = nextGeneration(nextResolutionIdentifier_);
    Dispatch dispatch{.resolution = RuntimeOrderedInputBarrierResolution{.identifier = identifier, .request = *pendingRequest_},
                      .handler = barrierResolutionHandler_};
    pendingRequest_.reset();
    activeResolution_ = identifier;
    return dispatch;
}

bool DeliveryRegistration::finishResolution(uint64_t identifier) {
    if (activeResolution_ != identifier) return false;
    activeResolution_.reset();
    return true;
}

void DeliveryRegistration::dropResolutions() {
    pendingRequest_.reset();
    activeResolution_.reset();
}

}  // namespace corvaline::tabcapture
