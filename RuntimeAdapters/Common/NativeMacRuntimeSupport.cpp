#include "RuntimeAdapters/Common/NativeMacRuntimeSupport.h"

#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Pipelines/Common/AppProductPipeline.h"
#include "RuntimeAdapters/Common/NativeAppRuntimeAdapter.h"
#include "RuntimeAdapters/Common/NativeMacAppRuntimeParts.h"

namespace corvaline {

std::optional<AXUIElement> NativeMacRuntimeSupport::applicationElement(int32_t processIdentifier) {
    return AXUIElement::application(processIdentifier);
}

NativeMacRuntimeSupport::ExecutorRootProvider NativeMacRuntimeSupport::executorRootProvider(
    std::shared_ptr<RuntimeAXProcessTarget> processTarget, bool activatesWebAccessibility) {
    return [processTarget = std::move(processTarget), activatesWebAccessibility]() -> std::optional<AXUIElement> {
        if (!processTarget->processIdentifier) return std::nullopt;
        AXUIElement root = AXUIElement::application(*processTarget->processIdentifier);
        if (activatesWebAccessibility) {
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
    const SupportedApp& app, std::shared_ptr<WritingAutocompleteRuntimePipeline> pipeline,
    std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate, NativeAppRuntimeAdapter::ContractsReader contractsReader,
    NativeAppRuntimeAdapter::SuggestionSurfaceReader suggestionSurfaceReader, std::shared_ptr<RuntimeAXProcessTarget> processTarget,
    NativeAppRuntimeAdapter::TextMutationProjectionDidResolve textMutationProjectionDidResolve) {
    if (!textMutationProjectionDidResolve) textMutationProjectionDidResolve = [](const NativeAppTextMutationProjectionResolution&) {};
    return NativeAppRuntimeAdapter::Arguments{
        .runtimeAdapterID = std::string(app.runtimeAdapterID),
        .appBundleId = std::string(app.bundleId()),
        .diagnosticNamespace = std::string(app.diagnosticNamespace),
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
        .hostAccessibilityBridgeActivator = app.activatesWebAccessibility ? chromiumBridgeActivator() : BridgeActivator{},
        .unsupportedTextMutationBoundary = [](const KeystrokeEvent&) { return false; },
        .unsupportedProjectionBehavior =
            [](const KeystrokeEvent&) { return SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface; },
        .projectedDisplayReadiness =
            [](const KeystrokeEvent&) { return SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent; },
        .projectEnterAsNewline = [](const KeystrokeEvent&) { return false; },
        .textMutationProjectionDidResolve = std::move(textMutationProjectionDidResolve),
        // The telemetry's recorder, set by the assembly.
        .acceptedSuggestionUsageRecorder = nullptr,
        .refreshDelayNanoseconds = app.refreshDelayNanoseconds,
        .firstSurfaceAcquisitionRetryLimit = firstSurfaceAcquisitionRetryLimit,
        .bufferedTabRepeatAcceptancePolicy = app.repeatsBufferedTabOnlyOnLiveSurface
                                                 ? NativeAppBufferedTabRepeatAcceptancePolicy::liveSurfaceAfterRefresh
                                                 : NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh,
    };
}

NativeMacRuntimeSupport::Assembly NativeMacRuntimeSupport::assemble(const SupportedApp& app,
                                                                    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                                    const RuntimeTelemetry& telemetry) {
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    AppSurfaceReader reader = app.makeSurfaceReader();
    auto executorRootProvider = NativeMacRuntimeSupport::executorRootProvider(processTarget, app.activatesWebAccessibility);
    AppOutputExecutor executor = app.makeOutputExecutor(reader, AppExecutorRoot{executorRootProvider});
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        std::string(app.runtimeAdapterID), std::string(app.bundleId()), tabCaptureGate, executor.renderer, executor.injector,
        AutocompleteSessionConfiguration(5, 4), [] { return false; }, telemetry.autocomplete);
    NativeAppRuntimeArguments arguments = NativeMacRuntimeSupport::arguments(
        app, AppProductPipeline::make(app, autocomplete), tabCaptureGate, std::move(reader.contracts),
        std::move(reader.suggestionSurface), processTarget);
    arguments.acceptedSuggestionUsageRecorder = telemetry.acceptedSuggestionUsage;
    return Assembly{std::move(arguments), std::move(executor), std::move(executorRootProvider)};
}

std::shared_ptr<RuntimeAdapter> NativeMacAppRuntimeParts::runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs) {
    return NativeAppRuntimeAdapter::make(NativeMacRuntimeSupport::assemble(app, inputs.tabCaptureGate, inputs.telemetry).arguments);
}

}  // namespace corvaline
