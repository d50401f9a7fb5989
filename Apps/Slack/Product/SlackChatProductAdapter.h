#pragma once

#include <memory>

#include "Apps/Slack/Contract/SlackSurfaceProductContract.h"
#include "ProductAdapters/ChatContextWindow.h"
#include "ProductAdapters/ProductContextEvidenceResolver.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"

namespace corvaline {

struct SlackChatContextBuildResult {
    ChatContextWindow window;
    ChatProductParticipantRole ongoingRoleBoundary;

    bool operator==(const SlackChatContextBuildResult&) const = default;
};

// Copies share one resolver, so every copy of an adapter keeps one frame scope.
struct SlackChatContextBuilder {
    std::shared_ptr<ProductContextEvidenceResolver<SlackContextObservationEvidence>> contextResolver;

    SlackChatContextBuildResult writingContext(const SlackSurfaceProductContract& contract) const;
};

// Slack's surface product contract to the chat writing contract. Made once per product
// runtime; called on the main thread for every surface read.
struct SlackChatProductAdapter {
    SlackChatContextBuilder contextBuilder;

    SlackChatProductAdapter();

    ChatProductWritingContract chatContract(const SlackSurfaceProductContract& contract) const;
};

}  // namespace corvaline
