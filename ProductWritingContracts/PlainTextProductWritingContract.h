#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ProductWritingContracts/ProductPromptPolicies.h"

namespace corvaline {

// A document's preceding text and the user's text after it.
struct PlainTextProductWritingContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::optional<uint64_t> surroundingContextObservationRevision{};
    // The document text before the user's text.
    std::string context;
    // Placed between `context` and the user's text.
    std::string contextBoundary;
    std::optional<std::string> contextFrameID{};
    std::optional<int64_t> maximumPromptWordCount{};
    ProductPromptCapacityFallbackPolicy capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::preserveContextOrSkip;
    // Typed line breaks cannot be projected onto the prompt without a fresh read.
    bool invalidatesPromptProjectionOnNewline = false;
    std::string userContext;
    std::string userDraft;

    bool operator==(const PlainTextProductWritingContract& other) const;
};

}  // namespace corvaline
