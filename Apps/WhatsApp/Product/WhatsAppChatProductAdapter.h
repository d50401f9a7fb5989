#pragma once

#include <memory>

#include "Apps/WhatsApp/Contract/WhatsAppSurfaceProductContract.h"
#include "ProductAdapters/ChatContextWindow.h"
#include "ProductAdapters/ProductContextEvidenceResolver.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"

namespace corvaline {

// Copies share one resolver, so every copy of an adapter keeps one frame scope.
struct WhatsAppChatContextBuilder {
    std::shared_ptr<ProductContextEvidenceResolver<WhatsAppTranscriptSnapshot>> contextResolver;

    ChatContextWindow writingContext(const WhatsAppSurfaceProductContract& contract) const;
};

// WhatsApp's surface product contract to the chat writing contract. Made once per product
// runtime; called on the main thread for every surface read.
struct WhatsAppChatProductAdapter {
    WhatsAppChatContextBuilder contextBuilder;

    WhatsAppChatProductAdapter();

    ChatProductWritingContract chatContract(const WhatsAppSurfaceProductContract& contract) const;
};

}  // namespace corvaline
