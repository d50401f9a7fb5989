#include "Apps/Outlook/OutlookApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/Adapters/AppRuntimeParts.h"
#include "Application/Runtime/Adapters/NativeMacAppRuntimeParts.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/Outlook/Contract/OutlookSurfaceProductContract.h"
#include "Apps/Outlook/Diagnostics/OutlookPipelineDiagnostics.h"
#include "Apps/Outlook/Extraction/OutlookNativeMacSurfaceAdapter.h"
#include "Apps/Outlook/Output/OutlookNativeMacOutputExecutor.h"
#include "Apps/Outlook/Product/OutlookEmailProductAdapter.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

namespace {

AppSurfaceReader surfaceReader() {
    return AppSurfaceReader::of<OutlookSurfaceProductContract, OutlookPipelineDiagnostics>(OutlookNativeMacSurfaceAdapter());
}

AppOutputExecutor outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(OutlookNativeMacOutputExecutor::make(reader.adapter<OutlookNativeMacSurfaceAdapter>(),
                                                                      std::make_shared<const NativeKeyboardTextInjector>(),
                                                                      root.provider));
}

AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const EmailWritingAdapter>& writingAdapter = writing.as<EmailWritingAdapter>();
    auto productAdapter = std::make_shared<const OutlookEmailProductAdapter>(writingAdapter);
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<OutlookSurfaceProductContract, EmailProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const OutlookSurfaceProductContract& contract) { return productAdapter->emailContract(contract); },
        [writingAdapter](const EmailProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&OutlookPipelineDiagnostics::productFields, &OutlookPipelineDiagnostics::productWritingFields))};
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
            .writingKind = AppWritingKind::email,
            .makeSurfaceReader = &surfaceReader,
            .makeOutputExecutor = &outputExecutor,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &NativeMacAppRuntimeParts::runtimeAdapter};
}

}  // namespace corvaline
