#include "Apps/Outlook/OutlookApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeApp.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/Outlook/Contract/OutlookSurfaceProductContract.h"
#include "Apps/Outlook/Diagnostics/OutlookPipelineDiagnostics.h"
#include "Apps/Outlook/Extraction/OutlookNativeMacSurfaceAdapter.h"
#include "Apps/Outlook/Output/OutlookNativeMacOutputExecutor.h"
#include "Apps/Outlook/Product/OutlookEmailProductAdapter.h"
#include "WritingAdapters/EmailWritingAdapter.h"

namespace corvaline {

namespace {

using OutlookRuntimeApp =
    NativeMacRuntimeApp<OutlookSurfaceProductContract, OutlookNativeMacSurfaceAdapter, OutlookNativeMacOutputExecutor>;

WritingContractMaker writingContractMaker(const SupportedApp& app) {
    auto writingAdapter = std::make_shared<const EmailWritingAdapter>();
    auto productAdapter = std::make_shared<const OutlookEmailProductAdapter>(writingAdapter);
    return ProductWritingPipelineSupport::makeWritingContract<OutlookSurfaceProductContract, EmailProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const OutlookSurfaceProductContract& contract) { return productAdapter->emailContract(contract); },
        [writingAdapter](const EmailProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&OutlookPipelineDiagnostics::productFields, &OutlookPipelineDiagnostics::productWritingFields));
}

std::shared_ptr<RuntimeApp> runtimeApp(const SupportedApp& app, const AppRuntimeInputs&) {
    return std::make_shared<OutlookRuntimeApp>(app, OutlookNativeMacSurfaceAdapter(),
                                               &productThenSurfaceFields<OutlookPipelineDiagnostics, OutlookSurfaceProductContract>,
                                               writingContractMaker(app));
}

}  // namespace

SupportedApp OutlookApp::row() {
    return {.id = "outlook",
            .displayName = "Microsoft Outlook",
            .routerName = "Outlook",
            .host = RuntimeHostID::outlook,
            .hostBundleId = bundleId,
            .hostDisplayName = "Microsoft Outlook",
            .runtimeAdapterID = "outlook.nativeMac",
            .diagnosticNamespace = "outlook",
            .makeApp = &runtimeApp};
}

}  // namespace corvaline
