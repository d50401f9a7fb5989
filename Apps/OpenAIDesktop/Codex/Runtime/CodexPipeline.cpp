#include "Apps/OpenAIDesktop/Codex/Runtime/CodexPipeline.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Pipeline/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AgentChatPipelineSupport.h"
#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

namespace {

const SupportedApp& codex() { return supportedApp("codex-desktop"); }

}  // namespace

CodexPipeline::Adapters CodexPipeline::defaulted(std::shared_ptr<const CodexChatProductAdapter> productAdapter,
                                                 std::shared_ptr<const ChatWritingAdapter> writingAdapter) {
    if (!writingAdapter) writingAdapter = std::make_shared<const ChatWritingAdapter>();
    if (!productAdapter) productAdapter = std::make_shared<const CodexChatProductAdapter>(writingAdapter);
    return Adapters{std::move(productAdapter), std::move(writingAdapter)};
}

CodexPipeline::CodexPipeline(std::shared_ptr<const CodexChatProductAdapter> productAdapter,
                             std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                             std::shared_ptr<AutocompletePipeline> autocomplete)
    : CodexPipeline(defaulted(std::move(productAdapter), std::move(writingAdapter)), std::move(autocomplete)) {}

CodexPipeline::CodexPipeline(Adapters adapters, std::shared_ptr<AutocompletePipeline> autocomplete)
    : Base(std::move(autocomplete), std::string(codex().bundleId()), std::string(codex().diagnosticNamespace),
           AgentChatPipelineSupport::makeWritingContract<CodexSurfaceProductContract>(
               std::string(codex().bundleId()), std::string(codex().writingEventNamespace()),
               [product = adapters.product](const CodexSurfaceProductContract& contract) {
                   return product->chatContract(contract);
               },
               adapters.writing)),
      productAdapter_(std::move(adapters.product)) {}

Async<RuntimeAutocompletePipelineMutationResult> CodexPipeline::update(
    Contracts contracts, std::optional<SuggestionInteraction> interaction,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const CodexAutocompleteContractAvailability availability =
        productAdapter_->autocompleteContractAvailability(productContract<CodexSurfaceProductContract>(contracts));
    if (availability.is<CodexAutocompleteContractAvailability::TranscriptUnavailable>()) {
        record("productWritingUnavailable");
        std::shared_ptr<AutocompletePipeline> pipeline = autocomplete();
        std::optional<std::string> surfaceID = contracts.suggestionSurface.surfaceID;
        std::string reason(transcriptContextUnavailableReason);
        co_return co_await pipeline->handleProductWritingContractUnavailable(
            std::move(surfaceID), std::move(reason), std::move(commitFence), std::move(shouldApply));
    }
    co_return co_await Base::update(std::move(contracts), std::move(interaction), std::move(commitFence),
                                    std::move(shouldApply));
}

}  // namespace corvaline
