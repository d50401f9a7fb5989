#pragma once

// Slack's composer facts as the records the engine and the product adapter take. Both refuse a
// caret that is not collapsed at the end of the draft.

#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Slack/NativeMac/Compose/SlackComposeFactExtractor.h"
#include "SurfaceProductContracts/Slack/SlackSurfaceProductContract.h"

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
