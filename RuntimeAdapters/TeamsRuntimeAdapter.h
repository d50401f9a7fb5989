#pragma once

// Teams's runtime adapter behind the router: the generic native-app runtime bound to Teams's surface
// adapter, output executor and product pipeline. Built once at launch by live();
// everything it builds lives for the process. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Pipelines/TeamsPipeline.h"
#include "RuntimeAdapters/NativeMacAppRuntimeAdapter.h"
#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Teams/NativeMac/Output/TeamsNativeMacOutputExecutor.h"

namespace corvaline {

class TeamsRuntimeAdapter final : public NativeMacAppRuntimeAdapter {
public:
    static constexpr std::string_view runtimeAdapterIdentifier = "teams.nativeMac";

    // What live() builds, before the adapter takes it: the generic runtime's arguments, the
    // executor and its root provider.
    struct Assembly {
        Runtime::Arguments arguments;
        std::shared_ptr<TeamsNativeMacOutputExecutor> outputExecutor;
        NativeMacRuntimeSupport::ExecutorRootProvider executorRootProvider;
    };

    static NativeMacRuntimeAppValues appValues();
    static Assembly assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);
    static std::shared_ptr<TeamsRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);

    explicit TeamsRuntimeAdapter(Assembly assembly);
};

}  // namespace corvaline
