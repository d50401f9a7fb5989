#pragma once

// The field maps Gmail's runtimes describe their reads and e-mail writing contracts with. Pure
// functions handed unevaluated to diagnostics that record nothing; user text enters a map only
// as its length.

#include "Application/Runtime/ProductPipelines/ProductPipelineDiagnostics.h"
#include "Apps/Gmail/Contract/GmailSurfaceProductContract.h"
#include "ProductWritingContracts/EmailProductWritingContract.h"

namespace corvaline {

struct GmailPipelineDiagnostics {
    GmailPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const GmailSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const EmailProductWritingContract& contract);
};

}  // namespace corvaline
