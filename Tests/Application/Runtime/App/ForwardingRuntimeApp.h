#pragma once

// A real app behind the runtime, for tests that count or hold some of the runtime's calls into it:
// a test derives, overrides what it watches and calls the base.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Application/Runtime/App/RuntimeApp.h"

namespace corvaline::testing {

class ForwardingRuntimeApp : public RuntimeApp {
public:
    explicit ForwardingRuntimeApp(std::shared_ptr<RuntimeApp> inner) : inner_(std::move(inner)) {}

    const std::shared_ptr<RuntimeApp>& inner() const { return inner_; }

    void attach(const std::weak_ptr<NativeAppRuntimeAdapter>& runtime) override { inner_->attach(runtime); }
    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override {
        return inner_->readContracts(std::move(root), revisionId);
    }
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                uint64_t revisionId) override {
        return inner_->readSuggestionSurface(root, revisionId);
    }
    Fields contractsDiagnosticFields(const Contracts& contracts) const override { return inner_->contractsDiagnosticFields(contracts); }
    AppOutputExecutor outputExecutor() const override { return inner_->outputExecutor(); }
    RuntimeAppWriting writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction) override {
        return inner_->writingContract(contracts, interaction);
    }
    std::optional<AXUIElement> root(int32_t processIdentifier) override { return inner_->root(processIdentifier); }
    void activeProcessDidChange(std::optional<int32_t> processIdentifier) override { inner_->activeProcessDidChange(processIdentifier); }
    bool hostObservationIsCurrent(int32_t processIdentifier) const override { return inner_->hostObservationIsCurrent(processIdentifier); }
    bool hostObservationCanAdvanceAfterTextMutation(int32_t processIdentifier) const override {
        return inner_->hostObservationCanAdvanceAfterTextMutation(processIdentifier);
    }
    AXHostAccessibilityBridgeActivationReport activateHostAccessibilityBridge(const AXUIElement& root,
                                                                              int32_t processIdentifier) override {
        return inner_->activateHostAccessibilityBridge(root, processIdentifier);
    }
    bool unsupportedTextMutationBoundary(const KeystrokeEvent& event) const override {
        return inner_->unsupportedTextMutationBoundary(event);
    }
    SuggestionKeystrokeUnsupportedProjectionBehavior unsupportedProjectionBehavior(const KeystrokeEvent& event) const override {
        return inner_->unsupportedProjectionBehavior(event);
    }
    SuggestionKeystrokeProjectionDisplayReadiness projectedDisplayReadiness(const KeystrokeEvent& event) const override {
        return inner_->projectedDisplayReadiness(event);
    }
    bool projectsEnterAsNewline(const KeystrokeEvent& event) const override { return inner_->projectsEnterAsNewline(event); }
    void textMutationProjectionDidResolve(const NativeAppTextMutationProjectionResolution& resolution) override {
        inner_->textMutationProjectionDidResolve(resolution);
    }
    uint64_t pretypingAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const override {
        return inner_->pretypingAcquisitionDelayNanoseconds(refresh);
    }
    RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(const RuntimeSurfaceProofRefresh& refresh) const override {
        return inner_->pretypingRouteAcquisitionState(refresh);
    }
    bool supportsPreRoutingHostDeliveredPointerDragCapture() const override {
        return inner_->supportsPreRoutingHostDeliveredPointerDragCapture();
    }
    std::optional<int32_t> protectedInteractionTargetProcessIdentifier() const override {
        return inner_->protectedInteractionTargetProcessIdentifier();
    }
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event) const override { return inner_->routingDecision(event); }
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event) const override {
        return inner_->routingDecision(event);
    }
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh& refresh) const override {
        return inner_->routingDecision(refresh);
    }
    Async<RuntimeAppKeyPlan> willHandleKey(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event, std::string targetBundleId) override {
        return inner_->willHandleKey(runtime, std::move(event), std::move(targetBundleId));
    }
    Async<void> observePointerEvent(PointerEventObservation event, std::string targetBundleId) override {
        return inner_->observePointerEvent(std::move(event), std::move(targetBundleId));
    }
    void observeHostDeliveredPointerDrag(const PointerEventObservation& event) override { inner_->observeHostDeliveredPointerDrag(event); }
    void inputResolutionDidComplete(const KeystrokeEvent& event) override { inner_->inputResolutionDidComplete(event); }
    Async<bool> willRefreshSurfaceProof(NativeAppRuntimeAdapter& runtime, RuntimeSurfaceProofRefresh refresh) override {
        return inner_->willRefreshSurfaceProof(runtime, std::move(refresh));
    }
    NativeAppPretypingBoundaryOnReset pendingWorkWillEnd(const std::string& reason, const RuntimeResetContext* context) override {
        return inner_->pendingWorkWillEnd(reason, context);
    }
    Async<std::unique_ptr<RuntimeAppAftermath>> willReset(std::optional<std::string> surfaceID) override {
        return inner_->willReset(std::move(surfaceID));
    }
    bool routesByBrowserPage() const override { return inner_->routesByBrowserPage(); }
    RuntimeAdapterRoutingDecision routingDecision(const KeystrokeEvent& event, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return inner_->routingDecision(event, targetBundleId, snapshot);
    }
    RuntimeAdapterRoutingDecision routingDecision(const RuntimeSurfaceProofRefresh& refresh, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return inner_->routingDecision(refresh, targetBundleId, snapshot);
    }
    RuntimeAdapterRoutingDecision routingDecision(const PointerEventObservation& event, const std::string& targetBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot) const override {
        return inner_->routingDecision(event, targetBundleId, snapshot);
    }
    void bindBrowserHostObservation(const RuntimeBrowserRouteSnapshot& snapshot) override { inner_->bindBrowserHostObservation(snapshot); }
    void clearBrowserHostObservation() override { inner_->clearBrowserHostObservation(); }

private:
    std::shared_ptr<RuntimeApp> inner_;
};

}  // namespace corvaline::testing
