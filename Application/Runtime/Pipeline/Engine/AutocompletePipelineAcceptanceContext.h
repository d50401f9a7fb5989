#pragma once

// For the pipeline's own sources: what the two steps of Tab acceptance share (the transaction,
// and the typing of the prepared acceptance, both in AutocompletePipeline+Acceptance.cpp): the
// prepared context and the rejection they report.

#include <optional>
#include <string>
#include <utility>

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "AutoComplete/Session/AutocompleteSessionCore.h"

namespace corvaline {

struct AutocompletePipeline::PreparedAcceptanceContext {
    AutocompleteSession acceptanceSession;
    AutocompletePreparedAcceptance preparedAcceptance;
    AcceptanceSessionSource source;
};

namespace pipelineacceptance {

inline AutocompleteAcceptanceResult rejection(std::string reason, std::optional<bool> attempted,
                                              std::optional<bool> posted, bool retained) {
    return AutocompleteAcceptanceResult::rejected(
        AutocompleteAcceptanceRejection(std::move(reason), attempted, posted, retained));
}

}  // namespace pipelineacceptance

}  // namespace corvaline
