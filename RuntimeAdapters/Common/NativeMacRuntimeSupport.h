#pragma once

// What the native apps' assemblies share: the generic runtime's arguments as an app's row fixes
// them, the executor's root over the runtime's process target, and the assembly of a row that
// differs from the others only in its values and part factories (its table row builds the native
// runtime from it directly). Main thread only, like the runtime.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"
#include "Application/AppCatalog/SupportedApps.h"
#include "RuntimeAdapters/Common/AppRuntimeParts.h"
#include "RuntimeAdapters/Common/NativeAppRuntimeArguments.h"
#include "RuntimeAdapters/Common/RuntimeAXProcessTarget.h"

namespace corvaline {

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

    // The generic runtime's arguments, as the app's row fixes them. The contracts' diagnostic
    // fields are the product read's own.
    static NativeAppRuntimeArguments arguments(
        const SupportedApp& app, std::shared_ptr<WritingAutocompleteRuntimePipeline> pipeline,
        std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate, NativeAppRuntimeArguments::ContractsReader contractsReader,
        NativeAppRuntimeArguments::SuggestionSurfaceReader suggestionSurfaceReader,
        std::shared_ptr<RuntimeAXProcessTarget> processTarget,
        NativeAppRuntimeArguments::TextMutationProjectionDidResolve textMutationProjectionDidResolve = {});

    // What assemble() builds from a row, before the runtime takes it: the runtime's arguments,
    // the executor and its root provider.
    struct Assembly {
        NativeAppRuntimeArguments arguments;
        AppOutputExecutor outputExecutor;
        ExecutorRootProvider executorRootProvider;
    };

    // The row's surface reader and output executor (over one process target, nothing named yet),
    // the live autocomplete pipeline over that executor, and the row's product pipeline above it.
    static Assembly assemble(const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                             const RuntimeTelemetry& telemetry = {});
};

}  // namespace corvaline
