#pragma once

// Slack's product pipeline: the base pipeline over Slack's product adapter and writing adapter,
// under Slack's bundle identifier and diagnostic namespace. Main thread only.

#include <memory>

#include "Pipelines/WritingAutocompleteRuntimePipeline.h"
#include "ProductAdapters/Slack/SlackChatProductAdapter.h"
#include "SurfaceProductContracts/Slack/SlackSurfaceProductContract.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {

class SlackPipeline final : public WritingAutocompleteRuntimePipeline {
public:
    SlackPipeline(std::shared_ptr<const SlackChatProductAdapter> productAdapter, std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                  std::shared_ptr<AutocompletePipeline> autocomplete);
};

}  // namespace corvaline
