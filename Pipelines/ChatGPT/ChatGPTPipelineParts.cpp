#include "Pipelines/ChatGPT/ChatGPTPipelineParts.h"

#include <memory>
#include <string>

#include "Pipelines/Common/AgentChatPipelineSupport.h"
#include "Pipelines/Common/AppProductAdapter.h"
#include "ProductAdapters/ChatGPT/ChatGPTChatProductAdapter.h"
#include "SurfaceProductContracts/ChatGPT/ChatGPTSurfaceProductContract.h"

namespace corvaline {

AppProductAdapter ChatGPTPipelineParts::productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const ChatGPTChatProductAdapter>(writingAdapter);
    return AppProductAdapter{AgentChatPipelineSupport::makeWritingContract<ChatGPTSurfaceProductContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const ChatGPTSurfaceProductContract& contract) { return productAdapter->chatContract(contract); }, writingAdapter)};
}

}  // namespace corvaline
