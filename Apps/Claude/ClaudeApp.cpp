#include "Apps/Claude/ClaudeApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/Adapters/AppRuntimeParts.h"
#include "Application/Runtime/Adapters/NativeMacAppRuntimeParts.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AgentChatPipelineSupport.h"
#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"
#include "Apps/Claude/Contract/ClaudeSurfaceProductContract.h"
#include "Apps/Claude/Extraction/ClaudeNativeMacSurfaceAdapter.h"
#include "Apps/Claude/Output/ClaudeNativeMacOutputExecutor.h"
#include "Apps/Claude/Product/ClaudeChatProductAdapter.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

namespace {

AppSurfaceReader surfaceReader() {
    return AppSurfaceReader::of<ClaudeSurfaceProductContract, AgentChatPipelineSupport>(ClaudeNativeMacSurfaceAdapter());
}

AppOutputExecutor outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(ClaudeNativeMacOutputExecutor::make(reader.adapter<ClaudeNativeMacSurfaceAdapter>(),
                                                                     std::make_shared<const NativeKeyboardTextInjector>(),
                                                                     root.provider));
}

AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const ClaudeChatProductAdapter>(writingAdapter);
    return AppProductAdapter{AgentChatPipelineSupport::makeWritingContract<ClaudeSurfaceProductContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const ClaudeSurfaceProductContract& contract) { return productAdapter->chatContract(contract); }, writingAdapter)};
}

}  // namespace

SupportedApp ClaudeApp::row() {
    return {.id = "claude",
            .displayName = "Claude",
            .host = RuntimeHostID::claude,
            .hostBundleId = bundleId,
            .hostDisplayName = "Claude",
            .runtimeAdapterID = "claude.nativeMac",
            .diagnosticNamespace = "claude",
            .activatesWebAccessibility = true,
            .writingKind = AppWritingKind::chat,
            .repeatsBufferedTabOnlyOnLiveSurface = true,
            .makeSurfaceReader = &surfaceReader,
            .makeOutputExecutor = &outputExecutor,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &NativeMacAppRuntimeParts::runtimeAdapter};
}

}  // namespace corvaline
