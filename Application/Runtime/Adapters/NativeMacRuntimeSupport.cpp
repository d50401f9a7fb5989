#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/App/RuntimeApp.h"

namespace corvaline {

namespace {

constexpr float chromiumActivationTimeoutSeconds = 0.05F;

}  // namespace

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

NativeMacRuntimeSupport::Assembly NativeMacRuntimeSupport::assemble(const SupportedApp& row, std::shared_ptr<RuntimeApp> app,
                                                                    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                                    const RuntimeTelemetry& telemetry) {
    const AppOutputExecutor executor = app->outputExecutor();
    std::shared_ptr<AutocompletePipeline> engine = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        std::string(row.runtimeAdapterID), std::string(row.bundleId()), tabCaptureGate, executor.renderer, executor.injector,
        app->sessionConfiguration(),
        [weakApp = std::weak_ptr<RuntimeApp>(app), gate = std::weak_ptr<RuntimeTabCaptureGate>(tabCaptureGate)] {
            std::shared_ptr<RuntimeApp> alive = weakApp.lock();
            std::shared_ptr<RuntimeTabCaptureGate> aliveGate = gate.lock();
            return alive && aliveGate && alive->defersReplacementRender(*aliveGate);
        },
        telemetry.autocomplete);
    NativeAppRuntimeArguments arguments =
        NativeAppRuntimeArguments::of(row, app, engine, tabCaptureGate, telemetry.acceptedSuggestionUsage);
    return Assembly{std::move(app), std::move(engine), std::move(arguments)};
}

NativeMacRuntimeSupport::Assembly NativeMacRuntimeSupport::assemble(const SupportedApp& row, const AppRuntimeInputs& inputs) {
    if (!row.makeApp) {
        std::fputs("corvaline: a row without an app factory was given the native runtime\n", stderr);
        std::abort();
    }
    return assemble(row, row.makeApp(row, inputs), inputs.tabCaptureGate, inputs.telemetry);
}

std::shared_ptr<RuntimeAdapter> NativeMacRuntimeSupport::runtimeAdapter(const SupportedApp& row, const AppRuntimeInputs& inputs) {
    return NativeAppRuntimeAdapter::make(assemble(row, inputs).arguments);
}

}  // namespace corvaline
