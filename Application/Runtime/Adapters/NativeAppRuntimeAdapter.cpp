#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteEngine.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

namespace corvaline {

// ---------------------------------------------------------------------------------------------
// Construction, lifecycle and the coordinator.

NativeAppRuntimeArguments NativeAppRuntimeArguments::of(
    const SupportedApp& row, std::shared_ptr<RuntimeApp> app, std::shared_ptr<RuntimeAutocompleteEngine> engine,
    std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate,
    std::shared_ptr<AcceptedSuggestionUsageRecording> acceptedSuggestionUsageRecorder) {
    return NativeAppRuntimeArguments{
        .runtimeAdapterID = std::string(row.runtimeAdapterID),
        .appBundleId = std::string(row.bundleId()),
        .diagnosticNamespace = std::string(row.diagnosticNamespace),
        .app = std::move(app),
        .engine = std::move(engine),
        .tabCaptureGate = std::move(tabCaptureGate),
        .acceptedSuggestionUsageRecorder = std::move(acceptedSuggestionUsageRecorder),
        .refreshDelayNanoseconds = row.refreshDelayNanoseconds,
        .firstSurfaceAcquisitionRetryLimit = row.firstSurfaceAcquisitionRetryLimit,
        .bufferedTabRepeatAcceptancePolicy = row.repeatsBufferedTabOnlyOnLiveSurface
                                                 ? NativeAppBufferedTabRepeatAcceptancePolicy::liveSurfaceAfterRefresh
                                                 : NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh,
        .activatesHostAccessibilityBridge = row.activatesWebAccessibility,
    };
}

std::shared_ptr<NativeAppRuntimeAdapter> NativeAppRuntimeAdapter::make(Arguments arguments) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto adapter = std::make_shared<NativeAppRuntimeAdapter>(Private{}, std::move(arguments));
    std::weak_ptr<NativeAppRuntimeAdapter> weak = adapter;
    adapter->engine_->appendTabCaptureUpdateObserver([weak](const AutocompleteTabCaptureUpdate& update) {
        if (std::shared_ptr<NativeAppRuntimeAdapter> alive = weak.lock()) alive->handleAutocompleteTabCaptureUpdate(update);
    });
    adapter->app_->attach(weak);
    return adapter;
}

NativeAppRuntimeAdapter::NativeAppRuntimeAdapter(Private, Arguments arguments)
    : runtimeAdapterID_(std::move(arguments.runtimeAdapterID)),
      appBundleId_(std::move(arguments.appBundleId)),
      diagnosticNamespace_(std::move(arguments.diagnosticNamespace)),
      app_(std::move(arguments.app)),
      engine_(std::move(arguments.engine)),
      tabCaptureGate_(std::move(arguments.tabCaptureGate)),
      acceptedSuggestionUsageRecorder_(std::move(arguments.acceptedSuggestionUsageRecorder)),
      refreshDelayNanoseconds_(arguments.refreshDelayNanoseconds),
      firstSurfaceAcquisitionRetryLimit_(arguments.firstSurfaceAcquisitionRetryLimit),
      bufferedTabRepeatAcceptancePolicy_(arguments.bufferedTabRepeatAcceptancePolicy),
      activatesHostAccessibilityBridge_(arguments.activatesHostAccessibilityBridge) {
    if (!acceptedSuggestionUsageRecorder_) acceptedSuggestionUsageRecorder_ = std::make_shared<NoOpAcceptedSuggestionUsageRecording>();
}

Async<RuntimePhysicalSuggestionClearSettlement> NativeAppRuntimeAdapter::clearPhysicalSuggestionDisplay() {
    return engine_->clearPhysicalSuggestionDisplay();
}

void NativeAppRuntimeAdapter::cancelAcceptanceStartReservation(AutocompleteAcceptanceStartLeaseGuard& lease) {
    engine_->cancelAcceptanceStartReservation(lease.lease());
    lease.returnNow();
}

bool NativeAppRuntimeAdapter::lifecycleIsCurrent(uint64_t generation, int32_t processIdentifier) const {
    return generation == lifecycle_.generation() && activeProcessIdentifier_ == processIdentifier &&
           tabCaptureGate_->isPublisherActive(runtimeAdapterID_);
}

void NativeAppRuntimeAdapter::setActiveProcessIdentifier(std::optional<int32_t> processIdentifier) {
    activeProcessIdentifier_ = processIdentifier;
    app_->activeProcessDidChange(processIdentifier);
    if (processIdentifier) tabCaptureGate_->updateTarget(*processIdentifier, runtimeAdapterID_);
}

void NativeAppRuntimeAdapter::clearVisibleAcceptance() {
    tabCaptureGate_->clearVisibleAcceptance(std::nullopt, runtimeAdapterID_);
}

void NativeAppRuntimeAdapter::prepareHostAccessibilityBridgeIfNeeded(const AXUIElement& root,
                                                                     int32_t processIdentifier,
                                                                     std::string_view context) {
    (void)context;
    if (!activatesHostAccessibilityBridge_ || hostAccessibilityBridge_.preparedProcessIdentifiers.count(processIdentifier) != 0) {
        return;
    }
    ++hostAccessibilityBridge_.activationAttempts[processIdentifier];
    // Not enabled yet: every later preparation tries again.
    if (app_->activateHostAccessibilityBridge(root, processIdentifier).isEnabled()) {
        hostAccessibilityBridge_.preparedProcessIdentifiers.insert(processIdentifier);
    }
}

void NativeAppRuntimeAdapter::prepareHostAccessibilityBridgeIfNeeded(int32_t processIdentifier,
                                                                     std::string_view context) {
    if (!activatesHostAccessibilityBridge_ || hostAccessibilityBridge_.preparedProcessIdentifiers.count(processIdentifier) != 0) {
        return;
    }
    if (std::optional<AXUIElement> root = app_->root(processIdentifier)) {
        prepareHostAccessibilityBridgeIfNeeded(*root, processIdentifier, context);
    }
}

std::optional<std::string> NativeAppRuntimeAdapter::currentSurfaceID() const {
    const std::optional<SuggestionSurfaceState>& proof = engine_->currentSurfaceProof();
    return proof ? std::optional<std::string>(proof->surfaceID) : std::nullopt;
}

const std::shared_ptr<NativeAppRuntimeAdapter::Coordinator>&
NativeAppRuntimeAdapter::autocompleteCoordinator() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (autocompleteCoordinator_) return autocompleteCoordinator_;
    autocompleteCoordinator_ = Coordinator::make(Coordinator::Arguments{
        .app = app_,
        .runtime = this->weak_from_this(),
        .engine = engine_,
        .diagnosticNamespace = diagnosticNamespace_,
        .appBundleId = appBundleId_,
        .defaultRefreshDelayNanoseconds = refreshDelayNanoseconds_,
        .firstSurfaceAcquisitionRetryLimit = firstSurfaceAcquisitionRetryLimit_,
    });
    return autocompleteCoordinator_;
}

void NativeAppRuntimeAdapter::updateEngineDiagnosticAppBundleId() { engine_->setDiagnosticAppBundleId(appBundleId_); }

void NativeAppRuntimeAdapter::cancelPendingRefresh() { autocompleteCoordinator()->cancelPendingRefresh(); }

}  // namespace corvaline
