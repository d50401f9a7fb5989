#include "Apps/WhatsApp/WhatsAppApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/Adapters/AppRuntimeParts.h"
#include "Application/Runtime/Adapters/NativeMacAppRuntimeParts.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/WhatsApp/Contract/WhatsAppSurfaceProductContract.h"
#include "Apps/WhatsApp/Diagnostics/WhatsAppPipelineDiagnostics.h"
#include "Apps/WhatsApp/Extraction/WhatsAppNativeMacSurfaceAdapter.h"
#include "Apps/WhatsApp/Output/WhatsAppNativeMacOutputExecutor.h"
#include "Apps/WhatsApp/Product/WhatsAppChatProductAdapter.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

namespace {

AppSurfaceReader surfaceReader() {
    return AppSurfaceReader::of<WhatsAppSurfaceProductContract, WhatsAppPipelineDiagnostics>(WhatsAppNativeMacSurfaceAdapter());
}

AppOutputExecutor outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(WhatsAppNativeMacOutputExecutor::make(reader.adapter<WhatsAppNativeMacSurfaceAdapter>(),
                                                                       std::make_shared<const NativeKeyboardTextInjector>(),
                                                                       root.provider));
}

AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const WhatsAppChatProductAdapter>();
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<WhatsAppSurfaceProductContract, ChatProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const WhatsAppSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&WhatsAppPipelineDiagnostics::productFields, &WhatsAppPipelineDiagnostics::productWritingFields))};
}

}  // namespace

SupportedApp WhatsAppApp::row() {
    return {.id = "whatsapp",
            .displayName = "WhatsApp",
            .host = RuntimeHostID::whatsApp,
            .hostBundleId = bundleId,
            .hostDisplayName = "WhatsApp",
            .runtimeAdapterID = "whatsapp.nativeMac",
            .diagnosticNamespace = "whatsapp",
            .eventNamespace = "whatsApp",
            .writingKind = AppWritingKind::chat,
            .makeSurfaceReader = &surfaceReader,
            .makeOutputExecutor = &outputExecutor,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &NativeMacAppRuntimeParts::runtimeAdapter};
}

}  // namespace corvaline
