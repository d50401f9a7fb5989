#pragma once

// Slack's composer facts as the records the engine and the product adapter take. Both refuse a
// caret that is not collapsed at the end of the draft.

#include "Apps/Slack/Compose/SlackComposeFactExtractor.h"
#include "Apps/Slack/Contract/SlackSurfaceProductContract.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>

namespace corvaline {

class SlackSuggestionSurfaceStateBuilder final {
public:
    SlackSuggestionSurfaceStateBuilder() = delete;

    static std::optional<SuggestionSurfaceState> build(const SlackComposeFacts& facts);
};

class SlackSurfaceProductContractBuilder final {
public:
    SlackSurfaceProductContractBuilder() = delete;

    static std::optional<SlackSurfaceProductContract> build(const SlackComposeFacts& facts);

private:
    static SlackContextObservationEvidence productContextObservation(const SlackContextObservation& observation);
};

}  // namespace corvaline
