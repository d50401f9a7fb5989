#pragma once

// Outlook's product pipeline: the base pipeline over Outlook's product adapter and writing adapter,
// under Outlook's bundle identifier and diagnostic namespace. Main thread only.

#include <memory>

#include "Pipelines/WritingAutocompleteRuntimePipeline.h"
#include "ProductAdapters/Outlook/OutlookEmailProductAdapter.h"
#include "SurfaceProductContracts/Outlook/OutlookSurfaceProductContract.h"
#include "WritingAdapters/EmailWritingAdapter.h"

namespace corvaline {

class OutlookPipeline final : public WritingAutocompleteRuntimePipeline {
public:
    // Without a product adapter, the Outlook one measured by the same writing adapter.
    OutlookPipeline(std::shared_ptr<const OutlookEmailProductAdapter> productAdapter, std::shared_ptr<const EmailWritingAdapter> writingAdapter,
                    std::shared_ptr<AutocompletePipeline> autocomplete);
};

}  // namespace corvaline
