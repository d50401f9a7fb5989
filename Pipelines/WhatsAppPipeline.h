#pragma once

// WhatsApp's product pipeline: the base pipeline over WhatsApp's product adapter and writing adapter,
// under WhatsApp's bundle identifier and diagnostic namespace. Main thread only.

#include <memory>

#include "Pipelines/WritingAutocompleteRuntimePipeline.h"
#include "ProductAdapters/WhatsApp/WhatsAppChatProductAdapter.h"
#include "SurfaceProductContracts/WhatsApp/WhatsAppSurfaceProductContract.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {

class WhatsAppPipeline final : public WritingAutocompleteRuntimePipeline {
public:
    WhatsAppPipeline(std::shared_ptr<const WhatsAppChatProductAdapter> productAdapter, std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                     std::shared_ptr<AutocompletePipeline> autocomplete);
};

}  // namespace corvaline
