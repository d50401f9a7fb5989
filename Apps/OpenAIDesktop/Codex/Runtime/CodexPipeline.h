#pragma once

// The product pipeline of the Codex composers of the OpenAI desktop app: the task composer and
// the comment editor on a passage of a reply. It makes the agent-chat writing contract over the
// Codex product adapter, but first asks that adapter whether a contract may be made at all: a
// task composer whose transcript could not be read is reported to the autocomplete pipeline as
// having no writing contract, so the model is never asked with a context nobody can trust.
// Main thread only.

#include <memory>
#include <optional>
#include <string_view>

#include "Application/Runtime/ProductPipelines/WritingAutocompleteRuntimePipeline.h"
#include "Apps/OpenAIDesktop/Codex/Contract/CodexSurfaceProductContract.h"
#include "Apps/OpenAIDesktop/Codex/Product/CodexChatProductAdapter.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {

class CodexPipeline final : public WritingAutocompleteRuntimePipeline {
public:
    using Base = WritingAutocompleteRuntimePipeline;

    // The same text for every reason the transcript is unavailable.
    static constexpr std::string_view transcriptContextUnavailableReason = "codexTaskComposerTranscriptContextUnavailable";

    // Under the Codex row's bundle identifier and namespace. Without a product adapter, a Codex
    // product adapter measuring with the writing adapter.
    CodexPipeline(std::shared_ptr<const CodexChatProductAdapter> productAdapter,
                  std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                  std::shared_ptr<AutocompletePipeline> autocomplete);

    Async<RuntimeAutocompletePipelineMutationResult> update(Contracts contracts,
                                                            std::optional<SuggestionInteraction> interaction,
                                                            std::optional<RuntimeHostTextMutationCommitFence> commitFence,
                                                            ShouldApply shouldApply) override;

    const std::shared_ptr<const CodexChatProductAdapter>& productAdapter() const { return productAdapter_; }

private:
    struct Adapters {
        std::shared_ptr<const CodexChatProductAdapter> product;
        std::shared_ptr<const ChatWritingAdapter> writing;
    };
    static Adapters defaulted(std::shared_ptr<const CodexChatProductAdapter> productAdapter,
                              std::shared_ptr<const ChatWritingAdapter> writingAdapter);
    CodexPipeline(Adapters adapters, std::shared_ptr<AutocompletePipeline> autocomplete);

    std::shared_ptr<const CodexChatProductAdapter> productAdapter_;
};

}  // namespace corvaline
