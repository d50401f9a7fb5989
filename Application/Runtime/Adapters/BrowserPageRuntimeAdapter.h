#pragma once

// What the web products served inside Chrome and Safari share behind the router: a product owns
// a key only while the page the router observed in its own browser process is one of the
// product's pages, and every read and output of its runtime goes through the page observation
// the router bound last. Each reset empties that binding before the runtime resets, so nothing is
// read or typed until the router binds a fresh page. The plain routing decisions decline: a
// browser product is never chosen by bundle identifier alone. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Application/Runtime/Adapters/NativeAppRuntimeArguments.h"
#include "Application/Runtime/Adapters/RuntimeAXProcessTarget.h"
#include "Application/Runtime/Pipeline/RuntimeBrowserRoutingAdapter.h"
#include "SurfaceAdapters/Browser/BrowserHostObservationBinding.h"

namespace corvaline {

class NativeAppRuntimeAdapter;

struct BrowserPageRuntimeSupport {
    BrowserPageRuntimeSupport() = delete;

    using PageCheck = bool (*)(std::string_view url);

    // Handle only when the snapshot observed this process of the target browser, the browser is
    // the runtime's, the page could be read and the page check accepts its URL.
    static RuntimeAdapterRoutingDecision decision(std::optional<int32_t> eventProcessIdentifier,
                                                  const std::string& targetBundleId, const std::string& appBundleId,
                                                  const RuntimeBrowserRouteSnapshot& snapshot, PageCheck isProductPage);

    // The bound page's URL, when the binding holds a readable page.
    static std::optional<std::string> routeURL(const BrowserHostObservationBinding& binding);
    // None while the runtime serves no process; else the browser's application element while the
    // bound observation still validates for it.
    static std::function<std::optional<AXUIElement>()> executorRootProvider(
        std::shared_ptr<RuntimeAXProcessTarget> processTarget, std::shared_ptr<BrowserHostObservationBinding> binding);
};

// A web product's runtime as assembled (BrowserPageRuntimeAssembly.h): its arguments, the page
// binding they read through, its output executor and the executor's root.
template <class OutputExecutor>
struct BrowserPageRuntimeParts {
    NativeAppRuntimeArguments arguments;
    std::shared_ptr<BrowserHostObservationBinding> binding;
    std::shared_ptr<OutputExecutor> outputExecutor;
    std::function<std::optional<AXUIElement>()> executorRootProvider;
};

class BrowserPageRuntimeAdapter : public RuntimeBrowserRoutingAdapter {
public:
    using Runtime = NativeAppRuntimeAdapter;
    using Arguments = NativeAppRuntimeArguments;

    ~BrowserPageRuntimeAdapter() override;

    using RuntimeAdapter::cancelPendingWork;
    using RuntimeAdapter::reset;
    using RuntimeBrowserRoutingAdapter::routingDecision;

    const std::shared_ptr<Runtime>& runtime() const { return runtime_; }
    const std::shared_ptr<BrowserHostObservationBinding>& browserHostObservationBinding() const { return binding_; }

    std::string runtimeAdapterID() const override;
    bool supportsPretypingSurfaceAcquisition() const override { return true; }
    RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(const RuntimeSurfaceProofRefresh&) const override {
        return RuntimePretypingRouteAcquisitionState::notApplicable;
    }
    bool supportsPreRoutingHostDeliveredPointerDragCapture() const override { return false; }
    std::optional<int32_t> protectedInteractionTargetProcessIdentifier() const override { return std::nullopt; }
    bool canHandle(const std::string& targetBundleId) const override;

    void bindBrowserHostObservation(const RuntimeBrowserRouteSnapshot& snapshot) override { binding_->bind(snapshot.observation); }
    void clearBrowserHostObservation() override { binding_->clear(); }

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
                       std::string targetBundleId) override;
    // Pointer events change nothing in a browser product's runtime.
    Async<void> observePointerEvent(PointerEventObservation, std::string) override;
    void observeHostDeliveredPointerDrag(const PointerEventObservation&, const std::string&) override {}
    void inputResolutionDidComplete(const KeystrokeEvent&, const std::string&) override {}
    Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) override;
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay() override;
    void cancelPendingWork(const std::string& reason) override;
    void cancelPendingWork(const RuntimeResetContext& context) override { cancelPendingWork(context.diagnosticReason); }
    Async<void> reset(std::optional<std::string> surfaceID, std::string reason) override;
    Async<void> reset(std::optional<std::string> surfaceID, RuntimeResetContext context) override {
        return reset(std::move(surfaceID), context.diagnosticReason);
    }

protected:
    BrowserPageRuntimeAdapter(Arguments arguments, std::shared_ptr<BrowserHostObservationBinding> binding,
                              BrowserPageRuntimeSupport::PageCheck isProductPage);

private:
    RuntimeAdapterRoutingDecision decision(std::optional<int32_t> processIdentifier, const std::string& targetBundleId,
                                           const RuntimeBrowserRouteSnapshot& snapshot) const;

    std::shared_ptr<Runtime> runtime_;
    std::shared_ptr<BrowserHostObservationBinding> binding_;
    BrowserPageRuntimeSupport::PageCheck isProductPage_;
};

}  // namespace corvaline
