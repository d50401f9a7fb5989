// The ChatGPT page's reads, boxed for the runtime: boxing compiles the product contract's copy,
// comparison and diagnostic fields, apart from the rest of the assembly.

#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTBrowserRuntimeAdapter.h"

#include "Application/Runtime/Adapters/BrowserPageRuntimeAssembly.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AgentChatPipelineSupport.h"
#include "Apps/OpenAIDesktop/ChatGPT/Product/ChatGPTChatProductAdapter.h"

namespace corvaline {

BrowserPageReads ChatGPTBrowserRuntimeAdapter::pageReads(const ChatGPTBrowserSurfaceAdapter& surfaceAdapter,
                                                         const std::shared_ptr<BrowserHostObservationBinding>& binding) {
    return browserPageReads(surfaceAdapter, binding,
                            &productThenSurfaceFields<AgentChatPipelineSupport, ChatGPTSurfaceProductContract>);
}

}  // namespace corvaline
