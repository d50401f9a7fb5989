#pragma once

// Messages's product pipeline: the base pipeline over Messages's product adapter and writing adapter,
// under Messages's bundle identifier and diagnostic namespace. Main thread only.

#include <memory>

#include "Pipelines/WritingAutocompleteRuntimePipeline.h"
#include "ProductAdapters/Messages/MessagesChatProductAdapter.h"
#include "SurfaceProductContracts/Messages/MessagesSurfaceProductContract.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {

class MessagesPipeline final : public WritingAutocompleteRuntimePipeline {
public:
    MessagesPipeline(std::shared_ptr<const MessagesChatProductAdapter> productAdapter, std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                     std::shared_ptr<AutocompletePipeline> autocomplete);
};

}  // namespace corvaline
