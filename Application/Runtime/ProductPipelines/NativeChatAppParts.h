#pragma once

// The parts of a native chat app whose reading, output and product differ only in their types
// (Messages, Teams, WhatsApp): the surface reader over the app's contract and diagnostics, the
// output executor over its reader's adapter, and the chat product adapter that turns its contract
// into the writing contract. An app's row names these; its values stay in the row.
//
//     using Parts = NativeChatAppParts<TeamsSurfaceProductContract, TeamsPipelineDiagnostics,
//                                      TeamsNativeMacSurfaceAdapter, TeamsNativeMacOutputExecutor,
//                                      TeamsChatProductAdapter>;
//     ... .makeSurfaceReader = &Parts::surfaceReader, ...

#include <memory>
#include <string>

#include "Application/Runtime/Adapters/AppRuntimeParts.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

template <class Contract, class Diagnostics, class SurfaceAdapter, class OutputExecutor, class ProductAdapter>
struct NativeChatAppParts {
    static AppSurfaceReader surfaceReader() { return AppSurfaceReader::of<Contract, Diagnostics>(SurfaceAdapter()); }

    static AppOutputExecutor outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
        return AppOutputExecutor::of(OutputExecutor::make(reader.adapter<SurfaceAdapter>(),
                                                          std::make_shared<const NativeKeyboardTextInjector>(), root.provider));
    }

    static AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
        const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
        auto productAdapter = std::make_shared<const ProductAdapter>();
        return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<Contract, ChatProductWritingContract>(
            std::string(app.bundleId()), std::string(app.writingEventNamespace()),
            [productAdapter](const Contract& contract) { return productAdapter->chatContract(contract); },
            [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
            merging(&Diagnostics::productFields, &Diagnostics::productWritingFields))};
    }
};

}  // namespace corvaline
