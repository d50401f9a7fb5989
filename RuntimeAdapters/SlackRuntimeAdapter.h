#pragma once

// Slack's runtime adapter behind the router: the generic native-app runtime bound to Slack's surface
// adapter, output executor and product pipeline. Built once at launch by live();
// everything it builds lives for the process. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Pipelines/SlackPipeline.h"
#include "RuntimeAdapters/NativeMacAppRuntimeAdapter.h"
#include "SurfaceAdapters/Slack/NativeMac/Extraction/SlackNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Slack/NativeMac/Output/SlackNativeMacOutputExecutor.h"

namespace corvaline {

class SlackRuntimeAdapter final : public NativeMacAppRuntimeAdapter {
public:
    static constexpr std::string_view runtimeAdapterIdentifier = "slack.nativeMac";

    // What live() builds, before the adapter takes it: the generic runtime's arguments, the
    // executor and its root provider.
    struct Assembly {
        Runtime::Arguments arguments;
        std::shared_ptr<SlackNativeMacOutputExecutor> outputExecutor;
        NativeMacRuntimeSupport::ExecutorRootProvider executorRootProvider;
    };

    static NativeMacRuntimeAppValues appValues();
    static Assembly assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);
    static std::shared_ptr<SlackRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);

    explicit SlackRuntimeAdapter(Assembly assembly);
};

}  // namespace corvaline
