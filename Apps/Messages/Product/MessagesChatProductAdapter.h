#pragma once

#include <memory>

#include "Apps/Messages/Contract/MessagesSurfaceProductContract.h"
#include "ProductAdapters/ChatContextWindow.h"
#include "ProductAdapters/ProductContextEvidenceResolver.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"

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
