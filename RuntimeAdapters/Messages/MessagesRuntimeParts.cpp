#include "RuntimeAdapters/Messages/MessagesRuntimeParts.h"

#include <memory>

#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Pipelines/Messages/MessagesPipelineDiagnostics.h"
#include "RuntimeAdapters/Common/AppRuntimeParts.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Messages/NativeMac/Output/MessagesNativeMacOutputExecutor.h"

namespace corvaline {

namespace {

RuntimeProductRead::Fields productFields(const MessagesSurfaceProductContract& product, const SuggestionSurfaceState& surface) {
    return RuntimePipelineDiagnostics::merged(MessagesPipelineDiagnostics::productFields(product),
                                             RuntimePipelineDiagnostics::surfaceFields(surface));
}

}  // namespace

AppSurfaceReader MessagesRuntimeParts::surfaceReader() {
    return AppSurfaceReader::of<MessagesSurfaceProductContract>(MessagesNativeMacSurfaceAdapter(), &productFields);
}

AppOutputExecutor MessagesRuntimeParts::outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(MessagesNativeMacOutputExecutor::make(reader.adapter<MessagesNativeMacSurfaceAdapter>(),
                                                                   std::make_shared<const NativeKeyboardTextInjector>(),
                                                                   root.provider));
}

}  // namespace corvaline
