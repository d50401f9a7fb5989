#pragma once

// The runtime adapter of a native app behind the router: it stands for its app and forwards every
// operation to the generic NativeAppRuntimeAdapter built for it. An app that differs from the
// others only in the values and factories of its row is this class itself, assembled from the
// row; an app that keeps a draft truth between authoritative reads (Notes) derives from it and
// gives a drop for it, which runs before navigation keys, before refreshes that may have moved the
// caret or the app, and before every cancellation and reset. Main thread only, like the runtime
// it holds.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"
#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/AppRuntimeParts.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeArguments.h"
#include "Application/Runtime/Adapters/RuntimeAXProcessTarget.h"
#include "Application/Runtime/Pipeline/RuntimeAdapter.h"

namespace corvaline {

class NativeAppRuntimeAdapter;

struct NativeMacRuntimeSupport {
    NativeMacRuntimeSupport() = delete;

    using ExecutorRootProvider = std::function<std::optional<AXUIElement>()>;
    using BridgeActivator =
        std::function<AXHostAccessibilityBridgeActivationReport(const AXUIElement& root, int32_t processIdentifier)>;

    static constexpr int64_t firstSurfaceAcquisitionRetryLimit = 2;
    static constexpr float chromiumActivationTimeoutSeconds = 0.05F;

    // No root while the target names no process; else that process's application element, with
    // its web content's (Chromium's) accessibility switched on first when asked (the report is
    // dropped).
    static ExecutorRootProvider executorRootProvider(std::shared_ptr<RuntimeAXProcessTarget> processTarget,
                                                     bool activatesWebAccessibility);
    static BridgeActivator chromiumBridgeActivator();
    static std::optional<AXUIElement> applicationElement(int32_t processIdentifier);
    // Whether a refresh for this reason leaves a kept draft truth standing.
    static bool refreshKeepsDraftTruth(const RuntimeSurfaceProofRefresh& refresh);

    // The generic runtime's arguments, as the app's row fixes them. The contracts' diagnostic
    // fields are the product read's own.
    static NativeAppRuntimeArguments arguments(
        const SupportedApp& app, std::shared_ptr<WritingAutocompleteRuntimePipeline> pipeline,
        std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate, NativeAppRuntimeArguments::ContractsReader contractsReader,
        NativeAppRuntimeArguments::SuggestionSurfaceReader suggestionSurfaceReader,
        std::shared_ptr<RuntimeAXProcessTarget> processTarget,
        NativeAppRuntimeArguments::TextMutationProjectionDidResolve textMutationProjectionDidResolve = {});
};

class NativeMacAppRuntimeAdapter : public RuntimeAdapter {
public:
    using Runtime = NativeAppRuntimeAdapter;
    using Arguments = NativeAppRuntimeArguments;
    using DropDraftTruth = std::function<void()>;

    // What assemble() builds from a row, before the adapter takes it: the generic runtime's
    // arguments, the executor and its root provider.
    struct Assembly {
        Arguments arguments;
        AppOutputExecutor outputExecutor;
        NativeMacRuntimeSupport::ExecutorRootProvider executorRootProvider;
    };

    // The row's surface reader and output executor (over one process target, nothing named yet),
    // the live autocomplete pipeline over that executor, and the row's product pipeline above it.
    static Assembly assemble(const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                             const RuntimeTelemetry& telemetry = {});

    explicit NativeMacAppRuntimeAdapter(Arguments arguments, DropDraftTruth dropDraftTruth = {});

    using RuntimeAdapter::cancelPendingWork;
    using RuntimeAdapter::reset;

    ~NativeMacAppRuntimeAdapter() override;

    const std::shared_ptr<Runtime>& runtime() const { return runtime_; }
    // The runtime's, fixed at construction.
    const std::string& appBundleId() const;

    std::string runtimeAdapterID() const override;
    bool supportsPretypingSurfaceAcquisition() const override { return true; }
    uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh&) const override { return 0; }
    uint64_t pretypingRouteAcquisitionRetryDelayNanoseconds(const RuntimeSurfaceProofRefresh&) const override { return 0; }
    RuntimePretypingRouteAcquisitionState pretypingRouteAcquisitionState(const RuntimeSurfaceProofRefresh&) const override {
        return RuntimePretypingRouteAcquisitionState::notApplicable;
    }
    bool supportsPreRoutingHostDeliveredPointerDragCapture() const override { return false; }
    std::optional<int32_t> protectedInteractionTargetProcessIdentifier() const override { return std::nullopt; }
    // Whole-string and case-sensitive: "com.microsoft.teams" is not Teams.
    bool canHandle(const std::string& targetBundleId) const override;

    Async<void> handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                       std::string targetBundleId) override;
    // Pointer events change nothing in a native app's runtime.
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

private:
    std::shared_ptr<Runtime> runtime_;
    DropDraftTruth dropDraftTruth_;
};

}  // namespace corvaline
