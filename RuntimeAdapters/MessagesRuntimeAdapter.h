#pragma once

// Messages's runtime adapter behind the router: the generic native-app runtime bound to Messages's surface
// adapter, output executor and product pipeline. Built once at launch by live();
// everything it builds lives for the process. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Pipelines/MessagesPipeline.h"
#include "RuntimeAdapters/NativeMacAppRuntimeAdapter.h"
#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Messages/NativeMac/Output/MessagesNativeMacOutputExecutor.h"

namespace corvaline {

class MessagesRuntimeAdapter final : public NativeMacAppRuntimeAdapter {
public:
    static constexpr std::string_view runtimeAdapterIdentifier = "messages.nativeMac";

    // What live() builds, before the adapter takes it: the generic runtime's arguments, the
    // executor and its root provider.
    struct Assembly {
        Runtime::Arguments arguments;
        std::shared_ptr<MessagesNativeMacOutputExecutor> outputExecutor;
        NativeMacRuntimeSupport::ExecutorRootProvider executorRootProvider;
    };

    static NativeMacRuntimeAppValues appValues();
    static Assembly assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);
    static std::shared_ptr<MessagesRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);

    explicit MessagesRuntimeAdapter(Assembly assembly);
};

}  // namespace corvaline
