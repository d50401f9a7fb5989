#include "Apps/Claude/ClaudeApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeApp.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AgentChatPipelineSupport.h"
#include "Apps/Claude/Contract/ClaudeSurfaceProductContract.h"
#include "Apps/Claude/Extraction/ClaudeNativeMacSurfaceAdapter.h"
#include "Apps/Claude/Output/ClaudeNativeMacOutputExecutor.h"
#include "Apps/Claude/Product/ClaudeChatProductAdapter.h"

namespace corvaline {

namespace {

using ClaudeRuntimeApp = NativeMacRuntimeApp<ClaudeSurfaceProductContract, ClaudeNativeMacSurfaceAdapter, ClaudeNativeMacOutputExecutor>;

WritingContractMaker writingContractMaker(const SupportedApp& app) {
    auto writingAdapter = std::make_shared<const ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const ClaudeChatProductAdapter>(writingAdapter);
    return AgentChatPipelineSupport::makeWritingContract<ClaudeSurfaceProductContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const ClaudeSurfaceProductContract& contract) { return productAdapter->chatContract(contract); }, writingAdapter);
}

std::shared_ptr<RuntimeApp> runtimeApp(const SupportedApp& app, const AppRuntimeInputs&) {
    return std::make_shared<ClaudeRuntimeApp>(app, ClaudeNativeMacSurfaceAdapter(),
                                              &productThenSurfaceFields<AgentChatPipelineSupport, ClaudeSurfaceProductContract>,
                                              writingContractMaker(app));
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
            .repeatsBufferedTabOnlyOnLiveSurface = true,
            .makeApp = &runtimeApp};
}

}  // namespace corvaline
