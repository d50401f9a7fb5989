#include "Apps/Messages/MessagesApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/Adapters/AppRuntimeParts.h"
#include "Application/Runtime/Adapters/NativeMacAppRuntimeParts.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/Messages/Contract/MessagesSurfaceProductContract.h"
#include "Apps/Messages/Diagnostics/MessagesPipelineDiagnostics.h"
#include "Apps/Messages/Extraction/MessagesNativeMacSurfaceAdapter.h"
#include "Apps/Messages/Output/MessagesNativeMacOutputExecutor.h"
#include "Apps/Messages/Product/MessagesChatProductAdapter.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

namespace {

AppSurfaceReader surfaceReader() {
    return AppSurfaceReader::of<MessagesSurfaceProductContract, MessagesPipelineDiagnostics>(MessagesNativeMacSurfaceAdapter());
}

AppOutputExecutor outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(MessagesNativeMacOutputExecutor::make(reader.adapter<MessagesNativeMacSurfaceAdapter>(),
                                                                       std::make_shared<const NativeKeyboardTextInjector>(),
                                                                       root.provider));
}

AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const MessagesChatProductAdapter>();
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<MessagesSurfaceProductContract, ChatProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const MessagesSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&MessagesPipelineDiagnostics::productFields, &MessagesPipelineDiagnostics::productWritingFields))};
}

}  // namespace

SupportedApp MessagesApp::row() {
    return {.id = "messages",
            .displayName = "Messages",
            .host = RuntimeHostID::messages,
            .hostBundleId = bundleId,
            .hostDisplayName = "Messages",
            .runtimeAdapterID = "messages.nativeMac",
            .diagnosticNamespace = "messages",
            .writingKind = AppWritingKind::chat,
            .makeSurfaceReader = &surfaceReader,
            .makeOutputExecutor = &outputExecutor,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &NativeMacAppRuntimeParts::runtimeAdapter};
}

}  // namespace corvaline
