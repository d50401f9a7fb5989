// ChatGPT's reads, boxed for the runtime: the desktop composer's and the page's. Both box the same
// product contract, so its copy, comparison and diagnostic fields compile once, here, apart from
// the assembly of the runtime they wire.

#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTBrowserRuntimeAdapter.h"
#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTRuntime.h"

#include <cstdint>
#include <optional>

#include "Application/Runtime/Adapters/BrowserPageRuntimeAssembly.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AgentChatPipelineSupport.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/ChatGPT/Product/ChatGPTChatProductAdapter.h"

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

BrowserPageReads ChatGPTBrowserRuntimeAdapter::pageReads(const ChatGPTBrowserSurfaceAdapter& surfaceAdapter,
                                                         const std::shared_ptr<BrowserHostObservationBinding>& binding) {
    return browserPageReads(surfaceAdapter, binding,
                            &productThenSurfaceFields<AgentChatPipelineSupport, ChatGPTSurfaceProductContract>);
}

}  // namespace corvaline
