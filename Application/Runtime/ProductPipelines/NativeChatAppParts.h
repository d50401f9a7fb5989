#pragma once

// The app of a native chat app whose reading, output and product differ only in their types
// (Messages, Teams, WhatsApp): the native app (NativeMacRuntimeApp.h) over the app's surface
// adapter and output executor, with its diagnostics' fields, and the chat product adapter that
// turns its contract into the writing contract. An app's row names it; its values stay in the row.
//
//     using Parts = NativeChatAppParts<TeamsSurfaceProductContract, TeamsPipelineDiagnostics,
//                                      TeamsNativeMacSurfaceAdapter, TeamsNativeMacOutputExecutor,
//                                      TeamsChatProductAdapter>;
//     ... .makeApp = &Parts::runtimeApp ...

#include <memory>
#include <string>

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeApp.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {

template <class Contract, class Diagnostics, class SurfaceAdapter, class OutputExecutor, class ProductAdapter>
struct NativeChatAppParts {
    using App = NativeMacRuntimeApp<Contract, SurfaceAdapter, OutputExecutor>;

    static std::shared_ptr<RuntimeApp> runtimeApp(const SupportedApp& row, const AppRuntimeInputs&) {
        return std::make_shared<App>(row, SurfaceAdapter(), &productThenSurfaceFields<Diagnostics, Contract>,
                                     writingContractMaker(row));
    }

    static WritingContractMaker writingContractMaker(const SupportedApp& row) {
        auto writingAdapter = std::make_shared<const ChatWritingAdapter>();
        auto productAdapter = std::make_shared<const ProductAdapter>();
        return ProductWritingPipelineSupport::makeWritingContract<Contract, ChatProductWritingContract>(
            std::string(row.bundleId()), std::string(row.writingEventNamespace()),
            [productAdapter](const Contract& contract) { return productAdapter->chatContract(contract); },
            [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
            merging(&Diagnostics::productFields, &Diagnostics::productWritingFields));
    }
};

}  // namespace corvaline
