#pragma once

#include <memory>

#include "ProductAdapters/Common/ChatContextWindow.h"
#include "ProductAdapters/Common/ProductContextEvidenceResolver.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"
#include "SurfaceProductContracts/Messages/MessagesSurfaceProductContract.h"

namespace corvaline {

// Copies share one resolver, so every copy of an adapter keeps one frame scope.
struct MessagesChatContextBuilder {
    std::shared_ptr<ProductContextEvidenceResolver<MessagesTranscriptSnapshot>> contextResolver;

    ChatContextWindow writingContext(const MessagesSurfaceProductContract& contract) const;
};

// Messages' surface product contract to the chat writing contract. Made once per product
// runtime; called on the main thread for every surface read.
struct MessagesChatProductAdapter {
    MessagesChatContextBuilder contextBuilder;

    MessagesChatProductAdapter();

    ChatProductWritingContract chatContract(const MessagesSurfaceProductContract& contract) const;
};

}  // namespace corvaline
