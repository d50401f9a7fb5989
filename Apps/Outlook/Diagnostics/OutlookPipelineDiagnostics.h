#pragma once

// Outlook's field maps: its reads and its e-mail writing contracts.
// Pure functions handed unevaluated to diagnostics that record nothing; user text enters a map
// only as its length.

#include "Application/Runtime/ProductPipelines/ProductPipelineDiagnostics.h"
#include "Apps/Outlook/Contract/OutlookSurfaceProductContract.h"
#include "ProductWritingContracts/EmailProductWritingContract.h"

namespace corvaline {

struct OutlookPipelineDiagnostics {
    OutlookPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const OutlookSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const EmailProductWritingContract& contract);
};

}  // namespace corvaline
