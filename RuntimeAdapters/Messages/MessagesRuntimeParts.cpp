#include "RuntimeAdapters/Messages/MessagesRuntimeParts.h"

#include <memory>

#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Pipelines/Messages/MessagesPipelineDiagnostics.h"
#include "RuntimeAdapters/Common/AppRuntimeParts.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Messages/NativeMac/Output/MessagesNativeMacOutputExecutor.h"

namespace corvaline {

AppSurfaceReader MessagesRuntimeParts::surfaceReader() {
    return AppSurfaceReader::of<MessagesSurfaceProductContract, MessagesPipelineDiagnostics>(MessagesNativeMacSurfaceAdapter());
}

AppOutputExecutor MessagesRuntimeParts::outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(MessagesNativeMacOutputExecutor::make(reader.adapter<MessagesNativeMacSurfaceAdapter>(),
                                                                   std::make_shared<const NativeKeyboardTextInjector>(),
                                                                   root.provider));
}

}  // namespace corvaline
