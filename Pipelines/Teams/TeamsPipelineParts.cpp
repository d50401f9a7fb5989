#include "Pipelines/Teams/TeamsPipelineParts.h"

#include <memory>
#include <string>

#include "Pipelines/Common/AppProductAdapter.h"
#include "Pipelines/Common/ProductPipelineMerging.h"
#include "Pipelines/Common/ProductWritingPipelineSupport.h"
#include "Pipelines/Teams/TeamsPipelineDiagnostics.h"
#include "ProductAdapters/Teams/TeamsChatProductAdapter.h"
#include "SurfaceProductContracts/Teams/TeamsSurfaceProductContract.h"

namespace corvaline {

AppProductAdapter TeamsPipelineParts::productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const TeamsChatProductAdapter>();
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<TeamsSurfaceProductContract, ChatProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const TeamsSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&TeamsPipelineDiagnostics::productFields, &TeamsPipelineDiagnostics::productWritingFields))};
}

}  // namespace corvaline
