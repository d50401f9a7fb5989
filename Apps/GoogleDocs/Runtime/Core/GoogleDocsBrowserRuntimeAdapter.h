#pragma once

// What the Chrome and Safari Docs adapters share: a thin shell that answers the router from its
// own coordinator. A key, refresh or pointer event is offered to the coordinator only when it
// names the process whose page the router observed; the coordinator then claims it only while
// that page is a Docs document. Main thread only.

#include "Application/Runtime/Pipeline/RuntimeBrowserRoutingAdapter.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"

#include <memory>

namespace corvaline {

class GoogleDocsBrowserRuntimeAdapter : public RuntimeBrowserRoutingAdapter {
public:
    using RuntimeAdapter::cancelPendingWork;
    using RuntimeAdapter::reset;
    using RuntimeBrowserRoutingAdapter::routingDecision;

    const std::shared_ptr<GoogleDocsRuntimeCoordinator>& coordinator() const { return coordinator_; }

    std::string runtimeAdapterID() const override { return coordinator_->runtimeAdapterID(); }
    bool supportsPretypingSurfaceAcquisition() const override { return true; }
    RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(const RuntimeSurfaceProofRefresh&) const override {
        return RuntimePretypingRouteAcquisitionState::notApplicable;
    }
    bool supportsPreRoutingHostDeliveredPointerDragCapture() const override { return false; }
    std::optional<int32_t> protectedInteractionTargetProcessIdentifier() const override { return std::nullopt; }
    bool canHandle(const std::string& targetBundleId) const override { return coordinator_->canHandle(targetBundleId); }
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event,
                                                  const std::string& targetBundleId) const override {
        return coordinator_->routingDecision(event, targetBundleId);
    }

    void bindBrowserHostObservation(const RuntimeBrowserRouteSnapshot& snapshot) override {
        coordinator_->bindBrowserHostObservation(snapshot);
    }
    void clearBrowserHostObservation() override { coordinator_->clearBrowserHostObservation(); }
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return decision(event.targetProcessIdentifier, targetBundleId, snapshot);
    }
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh& refresh, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return decision(refresh.targetProcessIdentifier(), targetBundleId, snapshot);
    }
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return decision(event.targetProcessIdentifier, targetBundleId, snapshot);
    }

    Async<void> handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                       std::string targetBundleId) override {
        return coordinator_->handle(std::move(event), std::move(suggestionOpportunity), std::move(targetBundleId));
    }
    Async<void> observePointerEvent(PointerEventObservation, std::string) override { co_return; }
    void observeHostDeliveredPointerDrag(const PointerEventObservation&, const std::string&) override {}
    void inputResolutionDidComplete(const KeystrokeEvent& event, const std::string& targetBundleId) override {
        coordinator_->inputResolutionDidComplete(event, targetBundleId);
    }
    Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) override {
        return coordinator_->refreshSurfaceProof(std::move(refresh));
    }
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay() override {
        return coordinator_->clearPhysicalSuggestionDisplay();
    }
    void cancelPendingWork(const std::string& reason) override { coordinator_->cancelPendingWork(reason); }
    void cancelPendingWork(const RuntimeResetContext& context) override { cancelPendingWork(context.diagnosticReason); }
    Async<void> reset(std::optional<std::string> surfaceID, std::string reason) override {
        return coordinator_->reset(std::move(surfaceID), std::move(reason));
    }
    Async<void> reset(std::optional<std::string> surfaceID, RuntimeResetContext context) override {
        return reset(std::move(surfaceID), context.diagnosticReason);
    }

protected:
    explicit GoogleDocsBrowserRuntimeAdapter(std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator)
        : coordinator_(std::move(coordinator)) {}

private:
    // Only an event of the observed process reaches the coordinator's decision.
    RuntimeAdapterRoutingDecision decision(std::optional<int32_t> processIdentifier, const std::string& targetBundleId,
                                           const RuntimeBrowserRouteSnapshot& snapshot) const {
        if (!processIdentifier || !snapshot.observation ||
            *processIdentifier != snapshot.observation->processIdentity.processIdentifier) {
            return RuntimeAdapterRoutingDecision::skip;
        }
        return coordinator_->routingDecision(targetBundleId, processIdentifier, snapshot);
    }

    std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator_;
};

}  // namespace corvaline
