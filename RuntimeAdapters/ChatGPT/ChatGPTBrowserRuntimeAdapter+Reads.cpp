// The ChatGPT page's reads, boxed for the runtime: boxing compiles the product contract's copy,
// comparison and diagnostic fields, apart from the rest of the assembly.

#include "RuntimeAdapters/ChatGPT/ChatGPTBrowserRuntimeAdapter.h"

#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Pipelines/Common/AgentChatPipelineSupport.h"
#include "ProductAdapters/ChatGPT/ChatGPTChatProductAdapter.h"
#include "RuntimeAdapters/Common/BrowserPageRuntimeAssembly.h"

namespace corvaline {

BrowserPageReads ChatGPTBrowserRuntimeAdapter::pageReads(const ChatGPTBrowserSurfaceAdapter& surfaceAdapter,
                                                         const std::shared_ptr<BrowserHostObservationBinding>& binding) {
    return browserPageReads(surfaceAdapter, binding,
                            &productThenSurfaceFields<AgentChatPipelineSupport, ChatGPTSurfaceProductContract>);
}

}  // namespace corvaline
