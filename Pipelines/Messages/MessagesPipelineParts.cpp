#include "Pipelines/Messages/MessagesPipelineParts.h"

#include <memory>
#include <string>

#include "Pipelines/Common/AppProductAdapter.h"
#include "Pipelines/Common/ProductPipelineMerging.h"
#include "Pipelines/Common/ProductWritingPipelineSupport.h"
#include "Pipelines/Messages/MessagesPipelineDiagnostics.h"
#include "ProductAdapters/Messages/MessagesChatProductAdapter.h"
#include "SurfaceProductContracts/Messages/MessagesSurfaceProductContract.h"

namespace corvaline {

AppProductAdapter MessagesPipelineParts::productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const MessagesChatProductAdapter>();
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<MessagesSurfaceProductContract, ChatProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const MessagesSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&MessagesPipelineDiagnostics::productFields, &MessagesPipelineDiagnostics::productWritingFields))};
}

}  // namespace corvaline
