#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteCoordinator.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Application/Runtime/ProductPipelines/WritingAutocompleteRuntimePipeline.h"

namespace corvaline {

// ---------------------------------------------------------------------------------------------
// Construction, lifecycle and the coordinator.

std::shared_ptr<NativeAppRuntimeAdapter> NativeAppRuntimeAdapter::make(Arguments arguments) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto adapter = std::make_shared<NativeAppRuntimeAdapter>(Private{}, std::move(arguments));
    std::weak_ptr<NativeAppRuntimeAdapter> weak = adapter;
    adapter->pipeline_->autocomplete()->appendTabCaptureUpdateObserver([weak](const AutocompleteTabCaptureUpdate& update) {
        if (std::shared_ptr<NativeAppRuntimeAdapter> alive = weak.lock()) alive->handleAutocompleteTabCaptureUpdate(update);
    });
    adapter->behavior_->attach(weak);
    return adapter;
}

NativeAppRuntimeAdapter::NativeAppRuntimeAdapter(Private, Arguments arguments)
    : runtimeAdapterID_(std::move(arguments.runtimeAdapterID)),
      appBundleId_(std::move(arguments.appBundleId)),
      diagnosticNamespace_(std::move(arguments.diagnosticNamespace)),
      pipeline_(std::move(arguments.pipeline)),
      tabCaptureGate_(std::move(arguments.tabCaptureGate)),
      rootProvider_(std::move(arguments.rootProvider)),
      contractsReader_(storedContractsReader(arguments)),
      suggestionSurfaceReader_(std::move(arguments.suggestionSurfaceReader)),
      contractsDiagnosticFields_(std::move(arguments.contractsDiagnosticFields)),
      processTarget_(std::move(arguments.processTarget)),
      activeProcessDidChange_(std::move(arguments.activeProcessDidChange)),
      hostObservationIsCurrent_(std::move(arguments.hostObservationIsCurrent)),
      hostObservationCanAdvanceAfterTextMutation_(std::move(arguments.hostObservationCanAdvanceAfterTextMutation)),
      hostAccessibilityBridgeActivator_(std::move(arguments.hostAccessibilityBridgeActivator)),
      unsupportedTextMutationBoundary_(std::move(arguments.unsupportedTextMutationBoundary)),
      unsupportedProjectionBehavior_(std::move(arguments.unsupportedProjectionBehavior)),
      projectedDisplayReadiness_(std::move(arguments.projectedDisplayReadiness)),
      projectEnterAsNewline_(std::move(arguments.projectEnterAsNewline)),
      textMutationProjectionDidResolve_(std::move(arguments.textMutationProjectionDidResolve)),
      acceptedSuggestionUsageRecorder_(std::move(arguments.acceptedSuggestionUsageRecorder)),
      refreshDelayNanoseconds_(arguments.refreshDelayNanoseconds),
      firstSurfaceAcquisitionRetryLimit_(arguments.firstSurfaceAcquisitionRetryLimit),
      bufferedTabRepeatAcceptancePolicy_(arguments.bufferedTabRepeatAcceptancePolicy),
      behavior_(std::move(arguments.behavior)) {
    if (!behavior_) behavior_ = std::make_shared<NativeAppBehavior>();
    if (!acceptedSuggestionUsageRecorder_) acceptedSuggestionUsageRecorder_ = std::make_shared<NoOpAcceptedSuggestionUsageRecording>();
    if (!hostObservationIsCurrent_) hostObservationIsCurrent_ = [](int32_t) { return true; };
    if (!hostObservationCanAdvanceAfterTextMutation_) hostObservationCanAdvanceAfterTextMutation_ = [](int32_t) { return false; };
    if (!unsupportedProjectionBehavior_) {
        unsupportedProjectionBehavior_ = [](const KeystrokeEvent&) {
            return SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface;
        };
    }
    if (!projectedDisplayReadiness_) {
        projectedDisplayReadiness_ = [](const KeystrokeEvent&) {
            return SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent;
        };
    }
}

Async<RuntimePhysicalSuggestionClearSettlement> NativeAppRuntimeAdapter::clearPhysicalSuggestionDisplay() {
    return pipeline_->autocomplete()->clearPhysicalSuggestionDisplay();
}

void NativeAppRuntimeAdapter::cancelAcceptanceStartReservation(AutocompleteAcceptanceStartLeaseGuard& lease) {
    pipeline_->autocomplete()->cancelAcceptanceStartReservation(lease.lease());
    lease.returnNow();
}

bool NativeAppRuntimeAdapter::lifecycleIsCurrent(uint64_t generation, int32_t processIdentifier) const {
    return generation == lifecycle_.generation() && activeProcessIdentifier_ == processIdentifier &&
           tabCaptureGate_->isPublisherActive(runtimeAdapterID_);
}

void NativeAppRuntimeAdapter::setActiveProcessIdentifier(std::optional<int32_t> processIdentifier) {
    activeProcessIdentifier_ = processIdentifier;
    if (processTarget_) processTarget_->processIdentifier = processIdentifier;
    if (activeProcessDidChange_) activeProcessDidChange_(processIdentifier);
    if (processIdentifier) tabCaptureGate_->updateTarget(*processIdentifier, runtimeAdapterID_);
}

void NativeAppRuntimeAdapter::clearVisibleAcceptance() {
    tabCaptureGate_->clearVisibleAcceptance(std::nullopt, runtimeAdapterID_);
}

void NativeAppRuntimeAdapter::prepareHostAccessibilityBridgeIfNeeded(const AXUIElement& root,
                                                                     int32_t processIdentifier,
                                                                     std::string_view context) {
    (void)context;
    if (!hostAccessibilityBridgeActivator_ || hostAccessibilityBridge_.preparedProcessIdentifiers.count(processIdentifier) != 0) {
        return;
    }
    ++hostAccessibilityBridge_.activationAttempts[processIdentifier];
    // Not enabled yet: every later preparation tries again.
    if (hostAccessibilityBridgeActivator_(root, processIdentifier).isEnabled()) {
        hostAccessibilityBridge_.preparedProcessIdentifiers.insert(processIdentifier);
    }
}

void NativeAppRuntimeAdapter::prepareHostAccessibilityBridgeIfNeeded(int32_t processIdentifier,
                                                                     std::string_view context) {
    if (!hostAccessibilityBridgeActivator_ || hostAccessibilityBridge_.preparedProcessIdentifiers.count(processIdentifier) != 0) {
        return;
    }
    if (std::optional<AXUIElement> root = rootProvider_(processIdentifier)) {
        prepareHostAccessibilityBridgeIfNeeded(*root, processIdentifier, context);
    }
}

std::optional<std::string> NativeAppRuntimeAdapter::currentSurfaceID() const {
    const std::optional<SuggestionSurfaceState>& proof = pipeline_->autocomplete()->currentSurfaceProof();
    return proof ? std::optional<std::string>(proof->surfaceID) : std::nullopt;
}

const std::shared_ptr<NativeAppRuntimeAdapter::Coordinator>&
NativeAppRuntimeAdapter::autocompleteCoordinator() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (autocompleteCoordinator_) return autocompleteCoordinator_;
    std::weak_ptr<NativeAppRuntimeAdapter> weak = this->weak_from_this();
    autocompleteCoordinator_ = Coordinator::make(Coordinator::Arguments{
        .pipeline = pipeline_,
        .engine = pipeline_->autocomplete(),
        .diagnosticNamespace = diagnosticNamespace_,
        .appBundleId = appBundleId_,
        .appBundleIdProvider = [weak]() -> std::optional<std::string> {
            std::shared_ptr<NativeAppRuntimeAdapter> adapter = weak.lock();
            return adapter ? std::optional<std::string>(adapter->appBundleId_) : std::nullopt;
        },
        .rootProvider = [weak](int32_t processIdentifier) -> std::optional<AXUIElement> {
            std::shared_ptr<NativeAppRuntimeAdapter> adapter = weak.lock();
            if (!adapter) return std::nullopt;
            std::optional<AXUIElement> root = adapter->rootProvider_(processIdentifier);
            if (root) adapter->prepareHostAccessibilityBridgeIfNeeded(*root, processIdentifier, "coordinatorRoot");
            return root;
        },
        .activeProcessIdentifier = [weak]() -> std::optional<int32_t> {
            std::shared_ptr<NativeAppRuntimeAdapter> adapter = weak.lock();
            return adapter ? adapter->activeProcessIdentifier_ : std::nullopt;
        },
        .hostObservationIsCurrent = [weak](int32_t processIdentifier) {
            std::shared_ptr<NativeAppRuntimeAdapter> adapter = weak.lock();
            return adapter && adapter->hostObservationIsCurrent_(processIdentifier); },
        .contractsReader = [weak](std::optional<AXUIElement> root, uint64_t revisionId) { return readContractsThrough(weak, std::move(root), revisionId); },
        .suggestionSurfaceReader = [weak](std::optional<AXUIElement> root, uint64_t revisionId) -> std::optional<SuggestionSurfaceState> {
            std::shared_ptr<NativeAppRuntimeAdapter> adapter = weak.lock();
            return adapter ? adapter->suggestionSurfaceReader_(root, revisionId) : std::nullopt;
        },
        .contractsDiagnosticFields = [weak](const Contracts& contracts) {
            std::shared_ptr<NativeAppRuntimeAdapter> adapter = weak.lock();
            return adapter && adapter->contractsDiagnosticFields_ ? adapter->contractsDiagnosticFields_(contracts) : Fields{}; },
        .makeRevisionId = [weak]() -> uint64_t {
            std::shared_ptr<NativeAppRuntimeAdapter> adapter = weak.lock();
            return adapter ? adapter->takeNextRevisionId() : 1;
        },
        .resetRuntime = [weak](std::optional<std::string> surfaceID, std::string reason) { return resetThrough(weak, std::move(surfaceID), std::move(reason)); },
        .refreshDidComplete = [weak](int32_t processIdentifier, std::string reason) { return refreshDidCompleteThrough(weak, processIdentifier, std::move(reason)); },
        .defaultRefreshDelayNanoseconds = refreshDelayNanoseconds_,
        .firstSurfaceAcquisitionRetryLimit = firstSurfaceAcquisitionRetryLimit_,
    });
    return autocompleteCoordinator_;
}

void NativeAppRuntimeAdapter::updatePipelineDiagnosticAppBundleId() { pipeline_->setDiagnosticAppBundleId(appBundleId_); }

void NativeAppRuntimeAdapter::cancelPendingRefresh() { autocompleteCoordinator()->cancelPendingRefresh(); }

void NativeAppRuntimeAdapter::scheduleRefresh(int32_t processIdentifier, std::string reason,
                                              RuntimeAutocompleteRefreshPurpose purpose,
                                              AutocompleteSurfaceRefreshRetryTiming timing) {
    autocompleteCoordinator()->scheduleRefresh(processIdentifier, std::move(reason), std::move(purpose), timing);
}

}  // namespace corvaline
