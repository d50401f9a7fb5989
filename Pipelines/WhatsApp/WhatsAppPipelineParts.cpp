#include "Pipelines/WhatsApp/WhatsAppPipelineParts.h"

#include <memory>
#include <string>

#include "Pipelines/Common/AppProductAdapter.h"
#include "Pipelines/Common/ProductPipelineMerging.h"
#include "Pipelines/Common/ProductWritingPipelineSupport.h"
#include "Pipelines/WhatsApp/WhatsAppPipelineDiagnostics.h"
#include "ProductAdapters/WhatsApp/WhatsAppChatProductAdapter.h"
#include "SurfaceProductContracts/WhatsApp/WhatsAppSurfaceProductContract.h"

namespace corvaline {

AppProductAdapter WhatsAppPipelineParts::productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const WhatsAppChatProductAdapter>();
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<WhatsAppSurfaceProductContract, ChatProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const WhatsAppSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&WhatsAppPipelineDiagnostics::productFields, &WhatsAppPipelineDiagnostics::productWritingFields))};
}

}  // namespace corvaline
