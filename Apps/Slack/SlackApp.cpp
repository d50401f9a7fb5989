#include "Apps/Slack/SlackApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/Adapters/AppRuntimeParts.h"
#include "Application/Runtime/Adapters/NativeMacAppRuntimeParts.h"
#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/Slack/Contract/SlackSurfaceProductContract.h"
#include "Apps/Slack/Diagnostics/SlackPipelineDiagnostics.h"
#include "Apps/Slack/Extraction/SlackNativeMacSurfaceAdapter.h"
#include "Apps/Slack/Output/SlackNativeMacOutputExecutor.h"
#include "Apps/Slack/Product/SlackChatProductAdapter.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

namespace {

AppSurfaceReader surfaceReader() {
    return AppSurfaceReader::of<SlackSurfaceProductContract>(SlackNativeMacSurfaceAdapter(),
                                                             &SlackPipelineDiagnostics::productSurfaceHandoffFields);
}

AppOutputExecutor outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(SlackNativeMacOutputExecutor::make(reader.adapter<SlackNativeMacSurfaceAdapter>(),
                                                                    std::make_shared<const NativeKeyboardTextInjector>(),
                                                                    root.provider));
}

AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const SlackChatProductAdapter>();
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<SlackSurfaceProductContract, ChatProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const SlackSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        &SlackPipelineDiagnostics::productWritingHandoffFields)};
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
            .writingKind = AppWritingKind::chat,
            .makeSurfaceReader = &surfaceReader,
            .makeOutputExecutor = &outputExecutor,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &NativeMacAppRuntimeParts::runtimeAdapter};
}

}  // namespace corvaline
