#include "RuntimeAdapters/Claude/ClaudeRuntimeParts.h"

#include <memory>

#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Pipelines/Common/AgentChatPipelineSupport.h"
#include "ProductAdapters/Claude/ClaudeChatProductAdapter.h"
#include "RuntimeAdapters/Common/AppRuntimeParts.h"
#include "SurfaceAdapters/Claude/NativeMac/Extraction/ClaudeNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Claude/NativeMac/Output/ClaudeNativeMacOutputExecutor.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

namespace {

RuntimeProductRead::Fields productFields(const ClaudeSurfaceProductContract& product, const SuggestionSurfaceState& surface) {
    return RuntimePipelineDiagnostics::merged(AgentChatPipelineSupport::productFields(product),
                                             RuntimePipelineDiagnostics::surfaceFields(surface));
}

}  // namespace

AppSurfaceReader ClaudeRuntimeParts::surfaceReader() {
    return AppSurfaceReader::of<ClaudeSurfaceProductContract>(ClaudeNativeMacSurfaceAdapter(), &productFields);
}

AppOutputExecutor ClaudeRuntimeParts::outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(ClaudeNativeMacOutputExecutor::make(reader.adapter<ClaudeNativeMacSurfaceAdapter>(),
                                                                   std::make_shared<const NativeKeyboardTextInjector>(),
                                                                   root.provider));
}

}  // namespace corvaline
