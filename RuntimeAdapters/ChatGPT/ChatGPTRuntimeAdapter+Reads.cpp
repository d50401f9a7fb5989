// The ChatGPT desktop composer's reads, boxed for the runtime. A source of their own, so that the
// runtime's assembly does not compile the product contract's copy, comparison and diagnostic
// fields with the rest of the runtime it wires.

#include "RuntimeAdapters/ChatGPT/ChatGPTRuntimeAdapter.h"

#include <cstdint>
#include <optional>

#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Pipelines/Common/AgentChatPipelineSupport.h"
#include "ProductAdapters/ChatGPT/ChatGPTChatProductAdapter.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTNativeMacSurfaceAdapter.h"

namespace corvaline {

NativeAppRuntimeArguments::ContractsReader ChatGPTRuntime::contractsReader(
    const ChatGPTNativeMacSurfaceAdapter& surfaceAdapter) {
    return [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
        return runtimeSurfaceContracts(surfaceAdapter.surfaceContracts(root, revisionId),
                                       &productThenSurfaceFields<AgentChatPipelineSupport, ChatGPTSurfaceProductContract>);
    };
}

NativeAppRuntimeArguments::SuggestionSurfaceReader ChatGPTRuntime::suggestionSurfaceReader(
    const ChatGPTNativeMacSurfaceAdapter& surfaceAdapter) {
    return [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
        return surfaceAdapter.suggestionSurfaceState(root, revisionId);
    };
}

}  // namespace corvaline
