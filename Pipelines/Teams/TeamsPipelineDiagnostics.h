#pragma once

// Teams' field maps: its reads and its chat writing contracts.
// Pure functions handed unevaluated to diagnostics that record nothing; user text enters a map
// only as its length.

#include <string>

#include "Pipelines/Common/ProductPipelineDiagnostics.h"
#include "ProductAdapters/Teams/TeamsChatProductSemantics.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"
#include "SurfaceProductContracts/Teams/TeamsSurfaceProductContract.h"

namespace corvaline {

struct TeamsPipelineDiagnostics {
    TeamsPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const TeamsSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const ChatProductWritingContract& contract);
    // "quotedReply:<base>" for a quoted reply, else the base kind.
    static std::string kindDescription(const TeamsComposeProductKind& kind);
};

}  // namespace corvaline
