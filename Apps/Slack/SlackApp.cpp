#include "Apps/Slack/SlackApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeApp.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/Slack/Contract/SlackSurfaceProductContract.h"
#include "Apps/Slack/Diagnostics/SlackPipelineDiagnostics.h"
#include "Apps/Slack/Extraction/SlackNativeMacSurfaceAdapter.h"
#include "Apps/Slack/Output/SlackNativeMacOutputExecutor.h"
#include "Apps/Slack/Product/SlackChatProductAdapter.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {

namespace {

using SlackRuntimeApp = NativeMacRuntimeApp<SlackSurfaceProductContract, SlackNativeMacSurfaceAdapter, SlackNativeMacOutputExecutor>;

// Slack's product context adapter over the chat writing adapter; the product-writing handoff
// carries Slack's own fields.
WritingContractMaker writingContractMaker(const SupportedApp& app) {
    auto writingAdapter = std::make_shared<const ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const SlackChatProductAdapter>();
    return ProductWritingPipelineSupport::makeWritingContract<SlackSurfaceProductContract, ChatProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const SlackSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        &SlackPipelineDiagnostics::productWritingHandoffFields);
}

std::shared_ptr<RuntimeApp> runtimeApp(const SupportedApp& app, const AppRuntimeInputs&) {
    return std::make_shared<SlackRuntimeApp>(app, SlackNativeMacSurfaceAdapter(),
                                             &SlackPipelineDiagnostics::productSurfaceHandoffFields, writingContractMaker(app));
}

}  // namespace

SupportedApp SlackApp::row() {
    return {.id = "slack",
            .displayName = "Slack",
            .host = RuntimeHostID::slack,
            .hostBundleId = bundleId,
            .hostDisplayName = "Slack",
            .runtimeAdapterID = "slack.nativeMac",
            .diagnosticNamespace = "slack",
            .refreshDelayNanoseconds = 35'000'000,
            .activatesWebAccessibility = true,
            .makeApp = &runtimeApp};
}

}  // namespace corvaline
