#pragma once

// Slack's field maps: its reads, its chat writing contracts and the two handoffs (to the
// product-writing contract and to the engine's surface).
// Pure functions handed unevaluated to diagnostics that record nothing; user text enters a map
// only as its length.

#include "Application/Runtime/ProductPipelines/ProductPipelineDiagnostics.h"
#include "Apps/Slack/Contract/SlackSurfaceProductContract.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// The raw draft and conversation texts stay out of these maps; their lengths are there.
struct SlackPipelineDiagnostics {
    SlackPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const SlackSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const ChatProductWritingContract& contract);
    // "product." and "productWriting." keys, and whether both name the same surface and revision.
    static ProductPipelineFields productWritingHandoffFields(const SlackSurfaceProductContract& product,
                                                             const ChatProductWritingContract& productWriting);
    static ProductPipelineFields productSurfaceHandoffFields(const SlackSurfaceProductContract& product,
                                                             const SuggestionSurfaceState& surface);
};

}  // namespace corvaline
