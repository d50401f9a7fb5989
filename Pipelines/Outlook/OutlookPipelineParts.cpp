#include "Pipelines/Outlook/OutlookPipelineParts.h"

#include <memory>
#include <string>

#include "Pipelines/Common/AppProductAdapter.h"
#include "Pipelines/Common/ProductPipelineMerging.h"
#include "Pipelines/Common/ProductWritingPipelineSupport.h"
#include "Pipelines/Outlook/OutlookPipelineDiagnostics.h"
#include "ProductAdapters/Outlook/OutlookEmailProductAdapter.h"
#include "SurfaceProductContracts/Outlook/OutlookSurfaceProductContract.h"

namespace corvaline {

AppProductAdapter OutlookPipelineParts::productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const EmailWritingAdapter>& writingAdapter = writing.as<EmailWritingAdapter>();
    auto productAdapter = std::make_shared<const OutlookEmailProductAdapter>(writingAdapter);
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<OutlookSurfaceProductContract, EmailProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const OutlookSurfaceProductContract& contract) { return productAdapter->emailContract(contract); },
        [writingAdapter](const EmailProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&OutlookPipelineDiagnostics::productFields, &OutlookPipelineDiagnostics::productWritingFields))};
}

}  // namespace corvaline
