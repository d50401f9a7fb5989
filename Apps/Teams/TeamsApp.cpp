#include "Apps/Teams/TeamsApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/Adapters/AppRuntimeParts.h"
#include "Application/Runtime/Adapters/NativeMacAppRuntimeParts.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/Teams/Contract/TeamsSurfaceProductContract.h"
#include "Apps/Teams/Diagnostics/TeamsPipelineDiagnostics.h"
#include "Apps/Teams/Extraction/TeamsNativeMacSurfaceAdapter.h"
#include "Apps/Teams/Output/TeamsNativeMacOutputExecutor.h"
#include "Apps/Teams/Product/TeamsChatProductAdapter.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

namespace {

AppSurfaceReader surfaceReader() {
    return AppSurfaceReader::of<TeamsSurfaceProductContract, TeamsPipelineDiagnostics>(TeamsNativeMacSurfaceAdapter());
}

AppOutputExecutor outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(TeamsNativeMacOutputExecutor::make(reader.adapter<TeamsNativeMacSurfaceAdapter>(),
                                                                    std::make_shared<const NativeKeyboardTextInjector>(),
                                                                    root.provider));
}

AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const TeamsChatProductAdapter>();
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<TeamsSurfaceProductContract, ChatProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const TeamsSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&TeamsPipelineDiagnostics::productFields, &TeamsPipelineDiagnostics::productWritingFields))};
}

}  // namespace

SupportedApp TeamsApp::row() {
    return {.id = "teams",
            .displayName = "Microsoft Teams",
            .host = RuntimeHostID::teams,
            .hostBundleId = bundleId,
            .hostDisplayName = "Microsoft Teams",
            .runtimeAdapterID = "teams.nativeMac",
            .diagnosticNamespace = "teams",
            .activatesWebAccessibility = true,
            .writingKind = AppWritingKind::chat,
            .makeSurfaceReader = &surfaceReader,
            .makeOutputExecutor = &outputExecutor,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &NativeMacAppRuntimeParts::runtimeAdapter};
}

}  // namespace corvaline
