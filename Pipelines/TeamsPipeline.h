#pragma once

// Teams's product pipeline: the base pipeline over Teams's product adapter and writing adapter,
// under Teams's bundle identifier and diagnostic namespace. Main thread only.

#include <memory>

#include "Pipelines/WritingAutocompleteRuntimePipeline.h"
#include "ProductAdapters/Teams/TeamsChatProductAdapter.h"
#include "SurfaceProductContracts/Teams/TeamsSurfaceProductContract.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {

class TeamsPipeline final : public WritingAutocompleteRuntimePipeline {
public:
    TeamsPipeline(std::shared_ptr<const TeamsChatProductAdapter> productAdapter, std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                  std::shared_ptr<AutocompletePipeline> autocomplete);
};

}  // namespace corvaline
