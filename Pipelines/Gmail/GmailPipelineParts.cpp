#include "Pipelines/Gmail/GmailPipelineParts.h"

#include <memory>
#include <string>

#include "Pipelines/Common/AppProductAdapter.h"
#include "Pipelines/Common/ProductPipelineMerging.h"
#include "Pipelines/Common/ProductWritingPipelineSupport.h"
#include "Pipelines/Gmail/GmailPipelineDiagnostics.h"
#include "ProductAdapters/Gmail/GmailEmailProductAdapter.h"
#include "SurfaceProductContracts/Gmail/GmailSurfaceProductContract.h"

namespace corvaline {

AppProductAdapter GmailPipelineParts::productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const EmailWritingAdapter>& writingAdapter = writing.as<EmailWritingAdapter>();
    auto productAdapter = std::make_shared<const GmailEmailProductAdapter>(writingAdapter);
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<GmailSurfaceProductContract, EmailProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const GmailSurfaceProductContract& contract) { return productAdapter->emailContract(contract); },
        [writingAdapter](const EmailProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&GmailPipelineDiagnostics::productFields, &GmailPipelineDiagnostics::productWritingFields))};
}

}  // namespace corvaline
