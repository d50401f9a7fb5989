#pragma once

// Google Docs' product pipeline: the base pipeline over the Docs product adapter and the
// plain-text writing adapter. Each browser's runtime builds one under the browser's bundle
// identifier and its own namespace. Main thread only.

#include <memory>
#include <string>

#include "Pipelines/WritingAutocompleteRuntimePipeline.h"
#include "ProductAdapters/GoogleDocs/GoogleDocsPlainTextProductAdapter.h"
#include "SurfaceProductContracts/GoogleDocs/GoogleDocsSurfaceProductContract.h"
#include "WritingAdapters/PlainTextWritingAdapter.h"

namespace corvaline {

class GoogleDocsPipeline final : public WritingAutocompleteRuntimePipeline {
public:
    // Missing adapters are made fresh.
    GoogleDocsPipeline(std::string appBundleId, std::string diagnosticNamespace,
                       std::shared_ptr<const GoogleDocsPlainTextProductAdapter> productAdapter,
                       std::shared_ptr<const PlainTextWritingAdapter> writingAdapter,
                       std::shared_ptr<AutocompletePipeline> autocomplete);
};

}  // namespace corvaline
