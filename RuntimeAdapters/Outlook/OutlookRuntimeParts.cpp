#include "RuntimeAdapters/Outlook/OutlookRuntimeParts.h"

#include <memory>

#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Pipelines/Outlook/OutlookPipelineDiagnostics.h"
#include "RuntimeAdapters/Common/AppRuntimeParts.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Outlook/NativeMac/Extraction/OutlookNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Outlook/NativeMac/Output/OutlookNativeMacOutputExecutor.h"

namespace corvaline {

namespace {

RuntimeProductRead::Fields productFields(const OutlookSurfaceProductContract& product, const SuggestionSurfaceState& surface) {
    return RuntimePipelineDiagnostics::merged(OutlookPipelineDiagnostics::productFields(product),
                                             RuntimePipelineDiagnostics::surfaceFields(surface));
}

}  // namespace

AppSurfaceReader OutlookRuntimeParts::surfaceReader() {
    return AppSurfaceReader::of<OutlookSurfaceProductContract>(OutlookNativeMacSurfaceAdapter(), &productFields);
}

AppOutputExecutor OutlookRuntimeParts::outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(OutlookNativeMacOutputExecutor::make(reader.adapter<OutlookNativeMacSurfaceAdapter>(),
                                                                   std::make_shared<const NativeKeyboardTextInjector>(),
                                                                   root.provider));
}

}  // namespace corvaline
