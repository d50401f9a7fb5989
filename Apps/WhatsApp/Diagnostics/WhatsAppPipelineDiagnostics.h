#pragma once

// WhatsApp's field maps: its reads and its chat writing contracts.
// Pure functions handed unevaluated to diagnostics that record nothing; user text enters a map
// only as its length.

#include "Application/Runtime/ProductPipelines/ProductPipelineDiagnostics.h"
#include "Apps/WhatsApp/Contract/WhatsAppSurfaceProductContract.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"

namespace corvaline {

struct WhatsAppPipelineDiagnostics {
    WhatsAppPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const WhatsAppSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const ChatProductWritingContract& contract);
};

}  // namespace corvaline
