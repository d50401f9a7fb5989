#pragma once

// What every app's runtime assembly shares: the executor's root over a process target, and the
// runtime an app's row runs on (NativeAppRuntimeAdapter over the app its row's factory makes, and
// the live autocomplete engine over the app's output executor). Built once at launch; everything
// it builds lives for the process. Main thread only, like the runtime.

#include <functional>
#include <memory>
#include <optional>

#include "Accessibility/AXUIElement.h"
#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeArguments.h"
#include "Application/Runtime/Adapters/RuntimeAXProcessTarget.h"

namespace corvaline {

class AutocompletePipeline;
class NativeAppRuntimeAdapter;
class RuntimeAdapter;
class RuntimeApp;

struct NativeMacRuntimeSupport {
    NativeMacRuntimeSupport() = delete;

    using ExecutorRootProvider = std::function<std::optional<AXUIElement>()>;

    // No root while the target names no process; else that process's application element, with
    // its web content's (Chromium's) accessibility switched on first when asked (the report is
    // dropped).
    static ExecutorRootProvider executorRootProvider(std::shared_ptr<RuntimeAXProcessTarget> processTarget,
                                                     bool activatesWebAccessibility);

    // What assemble() builds from a row and its app, before the runtime takes it.
    struct Assembly {
        std::shared_ptr<RuntimeApp> app;
        std::shared_ptr<AutocompletePipeline> engine;
        NativeAppRuntimeArguments arguments;
    };

    // The live autocomplete engine over the app's output executor, and the runtime's arguments as
    // the row gives them.
    static Assembly assemble(const SupportedApp& row, std::shared_ptr<RuntimeApp> app,
                             const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate, const RuntimeTelemetry& telemetry = {});
    // The same, over the app the row's factory makes.
    static Assembly assemble(const SupportedApp& row, const AppRuntimeInputs& inputs);

    // The runtime adapter of a row: the native runtime over the row's app.
    static std::shared_ptr<RuntimeAdapter> runtimeAdapter(const SupportedApp& row, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
