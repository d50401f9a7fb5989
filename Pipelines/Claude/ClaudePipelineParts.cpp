#include "Pipelines/Claude/ClaudePipelineParts.h"

#include <memory>
#include <string>

#include "Pipelines/Common/AgentChatPipelineSupport.h"
#include "Pipelines/Common/AppProductAdapter.h"
#include "ProductAdapters/Claude/ClaudeChatProductAdapter.h"
#include "SurfaceProductContracts/Claude/ClaudeSurfaceProductContract.h"

namespace corvaline {

AppProductAdapter ClaudePipelineParts::productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const ClaudeChatProductAdapter>(writingAdapter);
    return AppProductAdapter{AgentChatPipelineSupport::makeWritingContract<ClaudeSurfaceProductContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const ClaudeSurfaceProductContract& contract) { return productAdapter->chatContract(contract); }, writingAdapter)};
}

}  // namespace corvaline
