#pragma once

// An app's product pipeline as its row makes it: the generic WritingAutocompleteRuntimePipeline
// under the app's bundle identifier and diagnostic namespace, over the product adapter the row's
// factory gives, with the writing adapter of the row's writing kind. Only an app whose reads can
// fail to yield a contract (Codex) has a pipeline class of its own. Main thread only.

#include <memory>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"
#include "Application/Runtime/ProductPipelines/WritingAutocompleteRuntimePipeline.h"

namespace corvaline {

struct AppProductPipeline {
    AppProductPipeline() = delete;

    // The row must have a product adapter factory.
    static std::shared_ptr<WritingAutocompleteRuntimePipeline> make(const SupportedApp& app,
                                                                    std::shared_ptr<AutocompletePipeline> autocomplete);
};

}  // namespace corvaline
