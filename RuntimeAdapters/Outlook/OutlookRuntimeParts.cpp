#include "RuntimeAdapters/Outlook/OutlookRuntimeParts.h"

#include <memory>

#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Pipelines/Outlook/OutlookPipelineDiagnostics.h"
#include "RuntimeAdapters/Common/AppRuntimeParts.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Outlook/NativeMac/Extraction/OutlookNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Outlook/NativeMac/Output/OutlookNativeMacOutputExecutor.h"

namespace corvaline {

AppSurfaceReader OutlookRuntimeParts::surfaceReader() {
    return AppSurfaceReader::of<OutlookSurfaceProductContract, OutlookPipelineDiagnostics>(OutlookNativeMacSurfaceAdapter());
}

AppOutputExecutor OutlookRuntimeParts::outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(OutlookNativeMacOutputExecutor::make(reader.adapter<OutlookNativeMacSurfaceAdapter>(),
                                                                   std::make_shared<const NativeKeyboardTextInjector>(),
                                                                   root.provider));
}

}  // namespace corvaline
