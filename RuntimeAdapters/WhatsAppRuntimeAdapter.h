#pragma once

// WhatsApp's runtime adapter behind the router: the generic native-app runtime bound to WhatsApp's surface
// adapter, output executor and product pipeline. Built once at launch by live();
// everything it builds lives for the process. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Pipelines/WhatsAppPipeline.h"
#include "RuntimeAdapters/NativeMacAppRuntimeAdapter.h"
#include "SurfaceAdapters/WhatsApp/NativeMac/Extraction/WhatsAppNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/WhatsApp/NativeMac/Output/WhatsAppNativeMacOutputExecutor.h"

namespace corvaline {

class WhatsAppRuntimeAdapter final : public NativeMacAppRuntimeAdapter {
public:
    static constexpr std::string_view runtimeAdapterIdentifier = "whatsapp.nativeMac";

    // What live() builds, before the adapter takes it: the generic runtime's arguments, the
    // executor and its root provider.
    struct Assembly {
        Runtime::Arguments arguments;
        std::shared_ptr<WhatsAppNativeMacOutputExecutor> outputExecutor;
        NativeMacRuntimeSupport::ExecutorRootProvider executorRootProvider;
    };

    static NativeMacRuntimeAppValues appValues();
    static Assembly assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);
    static std::shared_ptr<WhatsAppRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);

    explicit WhatsAppRuntimeAdapter(Assembly assembly);
};

}  // namespace corvaline
