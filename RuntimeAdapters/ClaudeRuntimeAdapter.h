#pragma once

// Claude's desktop app behind the router: the generic native-app runtime bound to Claude's
// surface adapter, output executor and product pipeline. It routes by bundle identifier alone.
// Built once at launch by live(); everything it builds lives for the process. Main thread only.

#include <memory>
#include <string_view>

#include "Pipelines/ClaudePipeline.h"
#include "RuntimeAdapters/NativeMacAppRuntimeAdapter.h"
#include "SurfaceAdapters/Claude/NativeMac/Extraction/ClaudeNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Claude/NativeMac/Output/ClaudeNativeMacOutputExecutor.h"

namespace corvaline {

class ClaudeRuntimeAdapter final : public NativeMacAppRuntimeAdapter {
public:
    static constexpr std::string_view runtimeAdapterIdentifier = "claude.nativeMac";

    // What live() builds, before the adapter takes it.
    struct Assembly {
        Runtime::Arguments arguments;
        std::shared_ptr<ClaudeNativeMacOutputExecutor> outputExecutor;
        NativeMacRuntimeSupport::ExecutorRootProvider executorRootProvider;
    };

    static NativeMacRuntimeAppValues appValues();
    static Assembly assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);
    static std::shared_ptr<ClaudeRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);

    explicit ClaudeRuntimeAdapter(Assembly assembly);
};

}  // namespace corvaline
