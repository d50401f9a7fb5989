#pragma once

// Outlook's field maps: its reads and its e-mail writing contracts.
// Pure functions handed unevaluated to diagnostics that record nothing; user text enters a map
// only as its length.

#include "Pipelines/Common/ProductPipelineDiagnostics.h"
#include "ProductWritingContracts/EmailProductWritingContract.h"
#include "SurfaceProductContracts/Outlook/OutlookSurfaceProductContract.h"

namespace corvaline {

struct OutlookPipelineDiagnostics {
    OutlookPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const OutlookSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const EmailProductWritingContract& contract);
};

}  // namespace corvaline
