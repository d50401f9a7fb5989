#pragma once

// The ChatGPT composer's product pipeline: the base pipeline over the ChatGPT product adapter and
// the chat writing adapter. The desktop runtime builds it under "com.openai.codex" and
// "chatgpt.unifiedDesktop"; the browser runtimes under their own bundle and namespace.
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Pipelines/WritingAutocompleteRuntimePipeline.h"
#include "ProductAdapters/ChatGPT/ChatGPTChatProductAdapter.h"
#include "SurfaceProductContracts/ChatGPT/ChatGPTSurfaceProductContract.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {

class ChatGPTPipeline final : public WritingAutocompleteRuntimePipeline {
public:
    // Without a product adapter, a ChatGPT product adapter measuring with the writing adapter.
    ChatGPTPipeline(std::string appBundleId, std::string diagnosticNamespace,
                    std::shared_ptr<const ChatGPTChatProductAdapter> productAdapter,
                    std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                    std::shared_ptr<AutocompletePipeline> autocomplete);
};

}  // namespace corvaline
