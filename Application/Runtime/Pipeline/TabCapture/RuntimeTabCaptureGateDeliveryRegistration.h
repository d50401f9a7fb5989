#pragma once

// The Tab capture gate's delivery registration: what the input gateway registered to receive
// held input (the replay-authorization provider, the delivery handler, the barrier-resolution
// handler), the barrier resolution asked of it, and the generations that tell leases and delivery
// work made under an earlier registration from current ones. A resolution is requested, then
// handed to the barrier-resolution handler and under way until the gateway resumes ordered input
// with its identifier; at most one is under way, and a runtime reset outranks a suggestion clear.
// The gate holds it under its lock.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::tabcapture {

class DeliveryRegistration final {
public:
    // Whether key-downs still reach the main thread as semantic events.
    enum class SemanticDelivery : uint8_t { open,
                                            terminalizedForStoppedPipeline };

    // Any of the three may be absent. Registering a delivery handler starts a new input-capture
    // generation and reopens semantic delivery; answers the lease of the current generation.
    RuntimeInputCaptureLease registerHandlers(ReplayAuthorizationProvider authorizationProvider,
                                              OrderedInputDeliveryHandler handler,
                                              BarrierResolutionHandler onBarrierResolution);
    const std::shared_ptr<const ReplayAuthorizationProvider>& authorizationProvider() const { return authorizationProvider_; }
    const std::shared_ptr<const OrderedInputDeliveryHandler>& deliveryHandler() const { return deliveryHandler_; }
    bool hasDeliveryHandler() const { return deliveryHandler_ != nullptr; }

    // A lease of the current generation, while semantic delivery is open.
    bool isLeaseCurrent(RuntimeInputCaptureLease lease) const {
        return lease.generation == inputCaptureGeneration_ && semanticDelivery_ == SemanticDelivery::open;
    }
    // Every lease handed out so far ends, and semantic delivery stays closed until a delivery
    // handler is registered again.
    void terminalizeForPipelineStop();

    // Delivery work made under an earlier semantic generation delivers its terminal fallback.
    uint64_t semanticGeneration() const { return semanticGeneration_; }
    void advanceSemanticGeneration();
    bool isCurrent(const OrderedDeliveryWork& work) const { return work.semanticGeneration == semanticGeneration_; }
    // What `work` delivers now: its delivery while it is current, else its terminal fallback
    // when it has one, else its delivery.
    const RuntimeOrderedInputDelivery& currentDelivery(const OrderedDeliveryWork& work) const {
        return isCurrent(work) || !work.terminalFallback ? work.delivery : *work.terminalFallback;
    }

    enum class Authorization : uint8_t { none,
                                         replay };
    // Work for the current delivery handler and semantic generation.
    OrderedDeliveryWork work(RuntimeOrderedInputDelivery delivery, std::optional<RuntimeOrderedInputDelivery> terminalFallback,
                             std::optional<std::vector<bool>> keyboardInvalidationFlags, Authorization authorization) const;

    // A resolution requested or under way.
    bool isResolvingBarrier() const { return pendingRequest_.has_value() || activeResolution_.has_value(); }
    bool hasPendingRequest() const { return pendingRequest_.has_value(); }
    bool hasResolutionUnderWay() const { return activeResolution_.has_value(); }
    // A runtime reset replaces a pending suggestion clear; an earlier reset keeps its reason.
    void requestRuntimeReset(RuntimeOrderedInputResetReason reason);
    // A clear of the publisher's suggestion; one pending for another publisher becomes a reset,
    // as the owner of what is drawn is then unknown.
    void requestPhysicalSuggestionClear(const std::string& publisherID);

    struct Dispatch {
        RuntimeOrderedInputBarrierResolution resolution;
        std::shared_ptr<const BarrierResolutionHandler> handler;
    };
    // The pending request, now under way, with the handler to hand it to; none while another is
    // under way, nothing is pending or no barrier-resolution handler is registered.
    std::optional<Dispatch> dispatchPendingRequest();
    // Ends the resolution under way when it is `identifier`'s; false otherwise.
    bool finishResolution(uint64_t identifier);
    // Forgets the pending request and the resolution under way.
    void dropResolutions();

private:
    std::shared_ptr<const ReplayAuthorizationProvider> authorizationProvider_;
    std::shared_ptr<const OrderedInputDeliveryHandler> deliveryHandler_;
    std::shared_ptr<const BarrierResolutionHandler> barrierResolutionHandler_;
    std::optional<RuntimeOrderedInputBarrierResolutionRequest> pendingRequest_;
    std::optional<uint64_t> activeResolution_;
    uint64_t nextResolutionIdentifier_ = 1;
    uint64_t inputCaptureGeneration_ = 1;
    uint64_t semanticGeneration_ = 1;
    SemanticDelivery semanticDelivery_ = SemanticDelivery::open;
};

}  // namespace corvaline::tabcapture
