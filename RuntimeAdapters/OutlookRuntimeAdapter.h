#pragma once

// Outlook's runtime adapter behind the router: the generic native-app runtime bound to Outlook's surface
// adapter, output executor and product pipeline. Built once at launch by live();
// everything it builds lives for the process. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Pipelines/OutlookPipeline.h"
#include "RuntimeAdapters/NativeMacAppRuntimeAdapter.h"
#include "SurfaceAdapters/Outlook/NativeMac/Extraction/OutlookNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Outlook/NativeMac/Output/OutlookNativeMacOutputExecutor.h"

namespace corvaline {

class OutlookRuntimeAdapter final : public NativeMacAppRuntimeAdapter {
public:
    static constexpr std::string_view runtimeAdapterIdentifier = "outlook.nativeMac";

    // What live() builds, before the adapter takes it: the generic runtime's arguments, the
    // executor and its root provider.
    struct Assembly {
        Runtime::Arguments arguments;
        std::shared_ptr<OutlookNativeMacOutputExecutor> outputExecutor;
        NativeMacRuntimeSupport::ExecutorRootProvider executorRootProvider;
    };

    static NativeMacRuntimeAppValues appValues();
    static Assembly assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);
    static std::shared_ptr<OutlookRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);

    explicit OutlookRuntimeAdapter(Assembly assembly);
};

}  // namespace corvaline
