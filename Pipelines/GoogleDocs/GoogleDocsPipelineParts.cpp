#include "Pipelines/GoogleDocs/GoogleDocsPipelineParts.h"

#include <memory>
#include <string>

#include "Pipelines/Common/AppProductAdapter.h"
#include "Pipelines/Common/ProductPipelineMerging.h"
#include "Pipelines/Common/ProductWritingPipelineSupport.h"
#include "Pipelines/GoogleDocs/GoogleDocsPipelineDiagnostics.h"
#include "ProductAdapters/GoogleDocs/GoogleDocsPlainTextProductAdapter.h"
#include "SurfaceProductContracts/GoogleDocs/GoogleDocsSurfaceProductContract.h"

namespace corvaline {

AppProductAdapter GoogleDocsPipelineParts::productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const PlainTextWritingAdapter>& writingAdapter = writing.as<PlainTextWritingAdapter>();
    auto productAdapter = std::make_shared<const GoogleDocsPlainTextProductAdapter>();
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<GoogleDocsSurfaceProductContract, PlainTextProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const GoogleDocsSurfaceProductContract& contract) { return productAdapter->plainTextContract(contract); },
        [writingAdapter](const PlainTextProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&GoogleDocsPipelineDiagnostics::productFields, &GoogleDocsPipelineDiagnostics::productWritingFields),
        [productAdapter] { return PlainTextPipelineSupport::contextDiagnosticFields("googleDocs", productAdapter->contextDiagnostics()); })};
}

}  // namespace corvaline
