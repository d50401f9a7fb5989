#pragma once

// WhatsApp's field maps: its reads and its chat writing contracts.
// Pure functions handed unevaluated to diagnostics that record nothing; user text enters a map
// only as its length.

#include "Pipelines/Common/ProductPipelineDiagnostics.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"
#include "SurfaceProductContracts/WhatsApp/WhatsAppSurfaceProductContract.h"

namespace corvaline {

struct WhatsAppPipelineDiagnostics {
    WhatsAppPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const WhatsAppSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const ChatProductWritingContract& contract);
};

}  // namespace corvaline
