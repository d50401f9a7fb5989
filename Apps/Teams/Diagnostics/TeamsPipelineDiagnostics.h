#pragma once

// Teams' field maps: its reads and its chat writing contracts.
// Pure functions handed unevaluated to diagnostics that record nothing; user text enters a map
// only as its length.

#include <string>

#include "Application/Runtime/ProductPipelines/ProductPipelineDiagnostics.h"
#include "Apps/Teams/Contract/TeamsSurfaceProductContract.h"
#include "Apps/Teams/Product/TeamsChatProductSemantics.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"

namespace corvaline {

struct TeamsPipelineDiagnostics {
    TeamsPipelineDiagnostics() = delete;

    static ProductPipelineFields productFields(const TeamsSurfaceProductContract& contract);
    static ProductPipelineFields productWritingFields(const ChatProductWritingContract& contract);
    // "quotedReply:<base>" for a quoted reply, else the base kind.
    static std::string kindDescription(const TeamsComposeProductKind& kind);
};

}  // namespace corvaline
