#pragma once

// Claude's product pipeline: the base pipeline over Claude's product adapter and the chat
// writing adapter, under Claude's bundle identifier and the "claude" namespace. Main thread only.

#include <memory>

#include "Pipelines/WritingAutocompleteRuntimePipeline.h"
#include "ProductAdapters/Claude/ClaudeChatProductAdapter.h"
#include "SurfaceProductContracts/Claude/ClaudeSurfaceProductContract.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {

class ClaudePipeline final : public WritingAutocompleteRuntimePipeline {
public:
    // Without a product adapter, a Claude product adapter measuring with the writing adapter.
    ClaudePipeline(std::shared_ptr<const ClaudeChatProductAdapter> productAdapter,
                   std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                   std::shared_ptr<AutocompletePipeline> autocomplete);
};

}  // namespace corvaline
