#pragma once

#include <memory>
#include <vector>

#include "Apps/Teams/Contract/TeamsSurfaceProductContract.h"
#include "ProductAdapters/ChatContextWindow.h"
#include "ProductAdapters/ProductContextEvidenceResolver.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"

namespace corvaline {

// Copies share one resolver, so every copy of an adapter keeps one frame scope.
struct TeamsChatContextBuilder {
    std::shared_ptr<ProductContextEvidenceResolver<std::vector<TeamsTranscriptMessageEvidence>>> contextResolver;

    ChatContextWindow writingContext(const TeamsSurfaceProductContract& contract) const;
};

// Teams' surface product contract to the chat writing contract. Made once per product
// runtime; called on the main thread for every surface read.
struct TeamsChatProductAdapter {
    TeamsChatContextBuilder contextBuilder;

    TeamsChatProductAdapter();

    ChatProductWritingContract chatContract(const TeamsSurfaceProductContract& contract) const;
};

}  // namespace corvaline
