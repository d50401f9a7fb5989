#include "RuntimeAdapters/WhatsApp/WhatsAppRuntimeParts.h"

#include <memory>

#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Pipelines/WhatsApp/WhatsAppPipelineDiagnostics.h"
#include "RuntimeAdapters/Common/AppRuntimeParts.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/WhatsApp/NativeMac/Extraction/WhatsAppNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/WhatsApp/NativeMac/Output/WhatsAppNativeMacOutputExecutor.h"

namespace corvaline {

AppSurfaceReader WhatsAppRuntimeParts::surfaceReader() {
    return AppSurfaceReader::of<WhatsAppSurfaceProductContract, WhatsAppPipelineDiagnostics>(WhatsAppNativeMacSurfaceAdapter());
}

AppOutputExecutor WhatsAppRuntimeParts::outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(WhatsAppNativeMacOutputExecutor::make(reader.adapter<WhatsAppNativeMacSurfaceAdapter>(),
                                                                   std::make_shared<const NativeKeyboardTextInjector>(),
                                                                   root.provider));
}

}  // namespace corvaline
