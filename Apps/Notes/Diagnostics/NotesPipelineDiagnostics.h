#pragma once

// Notes' field maps: its reads and its plain-text writing contracts.
// Pure functions handed unevaluated to diagnostics that record nothing; user text enters a map
// only as its length.

#include "Application/Runtime/ProductPipelines/ProductPipelineDiagnostics.h"
#include "Apps/Notes/Contract/NotesSurfaceProductContract.h"
#include "ProductWritingContracts/PlainTextProductWritingContract.h"

namespace corvaline {

struct NotesPipelineDiagnostics {
    NotesPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const NotesSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const PlainTextProductWritingContract& contract);
};

}  // namespace corvaline
