#pragma once

// Messages' field maps: its reads and its chat writing contracts.
// Pure functions handed unevaluated to diagnostics that record nothing; user text enters a map
// only as its length.

#include "Application/Runtime/ProductPipelines/ProductPipelineDiagnostics.h"
#include "Apps/Messages/Contract/MessagesSurfaceProductContract.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"

namespace corvaline {

struct MessagesPipelineDiagnostics {
    MessagesPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const MessagesSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const ChatProductWritingContract& contract);
};

}  // namespace corvaline
