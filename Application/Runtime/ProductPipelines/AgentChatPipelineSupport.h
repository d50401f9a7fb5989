#pragma once

// What the agent-chat products (ChatGPT, Claude, Codex) share: their writing contract,
// made by the product context adapter and serialized by the chat writing adapter, and the
// product diagnostic fields of a read. User text enters the fields only as its length.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Application/Runtime/ProductPipelines/ProductPipelineDiagnostics.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "ProductAdapters/AgentChatProductAdapter.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {

struct AgentChatPipelineSupport {
    AgentChatPipelineSupport() = delete;

    template <class C>
    static WritingContractMaker makeWritingContract(
        std::optional<std::string> appBundleId, std::string diagnosticNamespace,
        std::function<ChatProductWritingContract(const C&)> productWritingContract,
        std::shared_ptr<const ChatWritingAdapter> writingAdapter) {
        return ProductWritingPipelineSupport::makeWritingContract<C, ChatProductWritingContract>(
            std::move(appBundleId), std::move(diagnosticNamespace), std::move(productWritingContract),
            [writingAdapter = std::move(writingAdapter)](const ChatProductWritingContract& contract) {
                return writingAdapter->autocompleteContract(contract);
            },
            [](const C&, const ChatProductWritingContract&) { return ProductPipelineFields{}; });
    }

    // "product.surfaceID", "product.revisionId", "product.composeDraftLength" and the presence and
    // lengths of the earlier and the last completed exchange.
    static ProductPipelineFields productFields(const AgentChatProductRead& read);
    template <class Product>
    static ProductPipelineFields productFields(const Product& product) {
        return productFields(AgentChatProductRead::of(product));
    }

    // The characters of the exchange's assistant fragments; 0 without an exchange.
    static int64_t assistantMessageLength(const AgentChatSurfaceExchange* exchange);
};

}  // namespace corvaline
