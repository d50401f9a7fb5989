#pragma once

// The field maps the Google Docs runtimes describe their reads and plain-text writing contracts
// with. Pure functions handed unevaluated to diagnostics that record nothing; user text and the
// page address enter a map only as their lengths.

#include "Application/Runtime/ProductPipelines/ProductPipelineDiagnostics.h"
#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"
#include "ProductWritingContracts/PlainTextProductWritingContract.h"

namespace corvaline {

struct GoogleDocsPipelineDiagnostics {
    GoogleDocsPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const GoogleDocsSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const PlainTextProductWritingContract& contract);
};

}  // namespace corvaline
