#include "RuntimeAdapters/NativeMacAppRuntimeAdapter.h"

namespace corvaline {

std::optional<AXUIElement> NativeMacRuntimeSupport::applicationElement(int32_t processIdentifier) {
    return AXUIElement::application(processIdentifier);
}

NativeMacRuntimeSupport::ExecutorRootProvider NativeMacRuntimeSupport::executorRootProvider(
    std::shared_ptr<RuntimeAXProcessTarget> processTarget, bool activatesChromiumAccessibility) {
    return [processTarget = std::move(processTarget), activatesChromiumAccessibility]() -> std::optional<AXUIElement> {
        if (!processTarget->processIdentifier) return std::nullopt;
        AXUIElement root = AXUIElement::application(*processTarget->processIdentifier);
        if (activatesChromiumAccessibility) {
            (void)LiveAXHostAccessibilityBridgeActivator().activateChromiumAccessibility(root, chromiumActivationTimeoutSeconds,
                                                                                         false);
        }
        return root;
    };
}

NativeMacRuntimeSupport::BridgeActivator NativeMacRuntimeSupport::chromiumBridgeActivator() {
    return [](const AXUIElement& root, int32_t) {
        return LiveAXHostAccessibilityBridgeActivator().activateChromiumAccessibility(root, chromiumActivationTimeoutSeconds,
                                                                                      false);
    };
}

NativeAppRuntimeAdapter::Arguments NativeMacRuntimeSupport::arguments(
    const NativeMacRuntimeAppValues& values, std::shared_ptr<WritingAutocompleteRuntimePipeline> pipeline,
    std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate, NativeAppRuntimeAdapter::ContractsReader contractsReader,
    NativeAppRuntimeAdapter::SuggestionSurfaceReader suggestionSurfaceReader, std::shared_ptr<RuntimeAXProcessTarget> processTarget,
    NativeAppRuntimeAdapter::TextMutationProjectionDidResolve textMutationProjectionDidResolve) {
    if (!textMutationProjectionDidResolve) textMutationProjectionDidResolve = [](const NativeAppTextMutationProjectionResolution&) {};
    return NativeAppRuntimeAdapter::Arguments{
        .runtimeAdapterID = values.runtimeAdapterID,
        .appBundleId = values.appBundleId,
        .diagnosticNamespace = values.diagnosticNamespace,
        .pipeline = std::move(pipeline),
        .tabCaptureGate = std::move(tabCaptureGate),
        .rootProvider = &applicationElement,
        .contractsReader = std::move(contractsReader),
        .suggestionSurfaceReader = std::move(suggestionSurfaceReader),
        .contractsDiagnosticFields = NativeAppRuntimeAdapter::productReadDiagnosticFields(),
        .processTarget = std::move(processTarget),
        .activeProcessDidChange = {},
        .hostObservationIsCurrent = [](int32_t) { return true; },
        .hostObservationCanAdvanceAfterTextMutation = [](int32_t) { return false; },
        .hostAccessibilityBridgeActivator = values.activatesChromiumAccessibility ? chromiumBridgeActivator() : BridgeActivator{},
        .unsupportedTextMutationBoundary = [](const KeystrokeEvent&) { return false; },
        .unsupportedProjectionBehavior =
            [](const KeystrokeEvent&) { return SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface; },
        .projectedDisplayReadiness =
            [](const KeystrokeEvent&) { return SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent; },
        .projectEnterAsNewline = [](const KeystrokeEvent&) { return false; },
        .textMutationProjectionDidResolve = std::move(textMutationProjectionDidResolve),
        // The process's shared recorder.
        .acceptedSuggestionUsageRecorder = nullptr,
        .refreshDelayNanoseconds = values.refreshDelayNanoseconds,
        .firstSurfaceAcquisitionRetryLimit = firstSurfaceAcquisitionRetryLimit,
        .bufferedTabRepeatAcceptancePolicy = NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh,
    };
}

bool NativeMacRuntimeSupport::refreshKeepsDraftTruth(const RuntimeSurfaceProofRefresh& refresh) {
    return refresh.reason() == RuntimeSurfaceProofRefreshReason::viewportChanged ||
           refresh.reason() == RuntimeSurfaceProofRefreshReason::nonTextKeyCommand;
}

NativeMacAppRuntimeAdapter::NativeMacAppRuntimeAdapter(Runtime::Arguments arguments, DropDraftTruth dropDraftTruth)
    : runtime_(Runtime::make(std::move(arguments))), dropDraftTruth_(std::move(dropDraftTruth)) {}

NativeMacAppRuntimeAdapter::~NativeMacAppRuntimeAdapter() = default;

std::string NativeMacAppRuntimeAdapter::runtimeAdapterID() const { return runtime_->runtimeAdapterID(); }

bool NativeMacAppRuntimeAdapter::canHandle(const std::string& targetBundleId) const { return runtime_->canHandle(targetBundleId); }

Async<void> NativeMacAppRuntimeAdapter::handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                                               std::string targetBundleId) {
    if (dropDraftTruth_ && event.type.is<KeystrokeType::Navigation>()) dropDraftTruth_();
    return runtime_->handle(std::move(event), std::move(suggestionOpportunity), std::move(targetBundleId));
}

Async<void> NativeMacAppRuntimeAdapter::observePointerEvent(PointerEventObservation, std::string) { co_return; }

Async<void> NativeMacAppRuntimeAdapter::refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) {
    if (dropDraftTruth_ && !NativeMacRuntimeSupport::refreshKeepsDraftTruth(refresh)) dropDraftTruth_();
    return runtime_->refreshSurfaceProof(std::move(refresh));
}

Async<RuntimePhysicalSuggestionClearSettlement> NativeMacAppRuntimeAdapter::clearPhysicalSuggestionDisplay() {
    return runtime_->clearPhysicalSuggestionDisplay();
}

void NativeMacAppRuntimeAdapter::cancelPendingWork(const std::string& reason) {
    if (dropDraftTruth_) dropDraftTruth_();
    runtime_->cancelPendingWork(reason, false);
}

Async<void> NativeMacAppRuntimeAdapter::reset(std::optional<std::string> surfaceID, std::string reason) {
    if (dropDraftTruth_) dropDraftTruth_();
    return runtime_->reset(std::move(surfaceID), std::move(reason), false);
}

}  // namespace corvaline
