#pragma once

// Gmail's product pipeline: the base pipeline over Gmail's product adapter and the e-mail
// writing adapter. Each browser's runtime builds one under the browser's bundle identifier and
// its own namespace ("gmailChrome", "gmailSafari"). Main thread only.

#include <memory>
#include <string>

#include "Pipelines/WritingAutocompleteRuntimePipeline.h"
#include "ProductAdapters/Gmail/GmailEmailProductAdapter.h"
#include "SurfaceProductContracts/Gmail/GmailSurfaceProductContract.h"
#include "WritingAdapters/EmailWritingAdapter.h"

namespace corvaline {

class GmailPipeline final : public WritingAutocompleteRuntimePipeline {
public:
    // Without a product adapter, the Gmail one measured by the same writing adapter.
    GmailPipeline(std::string appBundleId, std::string diagnosticNamespace,
                  std::shared_ptr<const GmailEmailProductAdapter> productAdapter,
                  std::shared_ptr<const EmailWritingAdapter> writingAdapter,
                  std::shared_ptr<AutocompletePipeline> autocomplete);
};

}  // namespace corvaline
