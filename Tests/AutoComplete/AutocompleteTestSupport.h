#pragma once

// Builders shared by the session tests: hand-off plans and surfaces, sessions, decision names.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "Tests/AutoComplete/TextAnalysisTestSupport.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline::testing {

// The chat field most tests type into.
inline constexpr const char* chatField = "chat:1";

inline SuggestionAcceptanceCaptureContract captureFor(uint64_t displayID, const std::string& surfaceID,
                                                      uint64_t revisionId, int64_t nextAcceptedUnitCount,
                                                      const std::string& unit,
                                                      SuggestionAcceptanceDispatchReadiness readiness =
                                                          SuggestionAcceptanceDispatchReadiness::ready) {
    return {*SuggestionAcceptanceToken::make(displayID, surfaceID, revisionId, nextAcceptedUnitCount, unit), readiness};
}

// A consistent hand-off plan offering its first unit (or unit `acceptedUnitCount` + 1).
inline SuggestionDisplayPlan handoffPlan(uint64_t displayID, const std::string& surfaceID, uint64_t revisionId,
                                         const SharedText& expectedDraft, const std::vector<std::string>& units,
                                         double width = 10, int64_t acceptedUnitCount = 0) {
    return *SuggestionDisplayPlan::make(
        displayID, surfaceID, revisionId, expectedDraft, joinedTokens(units), units, width,
        captureFor(displayID, surfaceID, revisionId, acceptedUnitCount + 1,
                   units[static_cast<std::size_t>(acceptedUnitCount)]));
}

// A live proof that can show and inject at the given placement.
inline SuggestionSurfaceState readySurface(const std::string& surfaceID, uint64_t revisionId, const SharedText& draft,
                                           const SuggestionPlacement& at = placement(400)) {
    return {.surfaceID = surfaceID,
            .revisionId = revisionId,
            .surroundingContextObservationRevision = std::nullopt,
            .draft = draft,
            .placementReadiness = SuggestionPlacementReadiness::ready(at),
            .canInject = true,
            .proofKind = SuggestionSurfaceProofKind::live,
            .projectionBaseDraft = std::nullopt};
}

// The contract a plain-text field yields for a read: the whole draft is the prompt's user part.
inline WritingAutocompleteContract writingContract(const SuggestionSurfaceState& surface,
                                                   std::string promptPrefix = "Note: ",
                                                   std::optional<WritingPromptCapacityFallback> fallback = std::nullopt,
                                                   WritingPromptProjectionConstraints constraints = {}) {
    return WritingAutocompleteContract({.surfaceID = surface.surfaceID,
                                        .revisionId = surface.revisionId,
                                        .surroundingContextObservationRevision = surface.surroundingContextObservationRevision,
                                        .promptPrefix = std::move(promptPrefix),
                                        .promptCapacityFallback = std::move(fallback),
                                        .promptProjectionConstraints = constraints,
                                        .promptUserDraft = surface.draft,
                                        .userDraft = surface.draft});
}

// A session as the product runtimes configure it: 5 tokens, 4 visible units.
inline AutocompleteSession makeSession(int64_t maxChunkTokens = 5, int64_t maxVisibleAcceptanceUnits = 4) {
    return AutocompleteSession(std::make_shared<FakeTextMeasurer>(),
                               AutocompleteSessionConfiguration(maxChunkTokens, maxVisibleAcceptanceUnits));
}

inline std::vector<std::string> decisionNames(const std::vector<AutocompleteSessionDecision>& decisions) {
    std::vector<std::string> names;
    for (const AutocompleteSessionDecision& decision : decisions) names.push_back(decision.name());
    return names;
}

inline std::vector<std::string> decisionNames(const AutocompleteSessionUpdate& update) {
    return decisionNames(update.decisions);
}

}  // namespace corvaline::testing
