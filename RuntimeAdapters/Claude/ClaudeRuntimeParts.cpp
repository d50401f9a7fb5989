#include "RuntimeAdapters/Claude/ClaudeRuntimeParts.h"

#include <memory>

#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Pipelines/Common/AgentChatPipelineSupport.h"
#include "ProductAdapters/Claude/ClaudeChatProductAdapter.h"
#include "RuntimeAdapters/Common/AppRuntimeParts.h"
#include "SurfaceAdapters/Claude/NativeMac/Extraction/ClaudeNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Claude/NativeMac/Output/ClaudeNativeMacOutputExecutor.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

AppSurfaceReader ClaudeRuntimeParts::surfaceReader() {
    return AppSurfaceReader::of<ClaudeSurfaceProductContract, AgentChatPipelineSupport>(ClaudeNativeMacSurfaceAdapter());
}

AppOutputExecutor ClaudeRuntimeParts::outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(ClaudeNativeMacOutputExecutor::make(reader.adapter<ClaudeNativeMacSurfaceAdapter>(),
                                                                   std::make_shared<const NativeKeyboardTextInjector>(),
                                                                   root.provider));
}

}  // namespace corvaline
