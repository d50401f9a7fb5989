#include "Pipelines/Slack/SlackPipelineParts.h"

#include <memory>
#include <string>

#include "Pipelines/Common/AppProductAdapter.h"
#include "Pipelines/Common/ProductWritingPipelineSupport.h"
#include "Pipelines/Slack/SlackPipelineDiagnostics.h"
#include "ProductAdapters/Slack/SlackChatProductAdapter.h"
#include "SurfaceProductContracts/Slack/SlackSurfaceProductContract.h"

namespace corvaline {

AppProductAdapter SlackPipelineParts::productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const SlackChatProductAdapter>();
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<SlackSurfaceProductContract, ChatProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const SlackSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        &SlackPipelineDiagnostics::productWritingHandoffFields)};
}

}  // namespace corvaline
