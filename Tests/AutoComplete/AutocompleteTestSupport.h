#pragma once

// Builders shared by the engine's tests: hand-off plans and surfaces, decision names.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "AutoComplete/Session/AutocompleteTextMeasuring.h"
#include "InferenceContracts/InferenceTokenDistributionFacts.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline::testing {

inline std::string joined(const std::vector<std::string>& units) {
    std::string text;
    for (const std::string& unit : units) text += unit;
    return text;
}

inline SuggestionAcceptanceCaptureContract captureFor(uint64_t displayID, const std::string& surfaceID,
                                                      uint64_t revisionId, int64_t nextAcceptedUnitCount,
                                                      const std::string& unit,
                                                      SuggestionAcceptanceDispatchReadiness readiness =
                                                          SuggestionAcceptanceDispatchReadiness::ready) {
    return {*SuggestionAcceptanceToken::make(displayID, surfaceID, revisionId, nextAcceptedUnitCount, unit), readiness};
}

// A consistent hand-off plan offering its first unit (or unit `acceptedUnitCount` + 1).
inline SuggestionDisplayPlan handoffPlan(uint64_t displayID, const std::string& surfaceID, uint64_t revisionId,
                                         const std::string& expectedDraft, const std::vector<std::string>& units,
                                         double width = 10, int64_t acceptedUnitCount = 0) {
    return *SuggestionDisplayPlan::make(
        displayID, surfaceID, revisionId, expectedDraft, joined(units), units, width,
        captureFor(displayID, surfaceID, revisionId, acceptedUnitCount + 1,
                   units[static_cast<std::size_t>(acceptedUnitCount)]));
}

inline SuggestionPlacement placementWithWidth(double remainingInlineWidth) {
    return {.composeFrame = {.x = 0, .y = 0, .width = 600, .height = 40},
            .caretRect = {.x = 100, .y = 10, .width = 1, .height = 16},
            .remainingInlineWidth = remainingInlineWidth,
            .lineHeight = 16,
            .fontName = std::string("Helvetica"),
            .fontSize = 13};
}

// A live proof that can show and inject at the given placement.
inline SuggestionSurfaceState readySurface(const std::string& surfaceID, uint64_t revisionId, const std::string& draft,
                                           const SuggestionPlacement& placement = placementWithWidth(400)) {
    return {.surfaceID = surfaceID,
            .revisionId = revisionId,
            .surroundingContextObservationRevision = std::nullopt,
            .draft = draft,
            .placementReadiness = SuggestionPlacementReadiness::ready(placement),
            .canInject = true,
            .proofKind = SuggestionSurfaceProofKind::live,
            .projectionBaseDraft = std::nullopt};
}

// Facts of a generation that produced exactly `tokens`, one visible fact each, with consistent counts.
inline InferenceTokenDistributionFacts tokenFacts(const std::vector<std::string>& tokens,
                                                  std::optional<InferenceGenerationTermination> termination) {
    InferenceTokenDistributionFacts::Fields fields;
    int64_t offset = 0;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        fields.visibleTokenFacts.push_back({.sampledTokenIndex = static_cast<int64_t>(index),
                                            .text = tokens[index],
                                            .utf8Offset = offset,
                                            .utf8Length = static_cast<int64_t>(tokens[index].size())});
        offset += static_cast<int64_t>(tokens[index].size());
    }
    fields.generatedTokenCount = static_cast<int64_t>(tokens.size());
    fields.sampledTokenCount = static_cast<int64_t>(tokens.size());
    fields.generationTermination = termination;
    return InferenceTokenDistributionFacts(std::move(fields));
}

// Evidence scoped exactly to the joined tokens.
inline AutocompleteScopedTokenEvidence exactEvidence(const std::vector<std::string>& tokens,
                                                     std::optional<InferenceGenerationTermination> termination) {
    return AutocompleteTokenEvidenceProjection::modelContinuation(joined(tokens), tokenFacts(tokens, termination));
}

// Every character is `perCharacter` points wide, whatever the style.
class FixedWidthMeasurer final : public AutocompleteTextMeasuring {
public:
    explicit FixedWidthMeasurer(double perCharacter = 8) : perCharacter_(perCharacter) {}
    double width(std::string_view text, const AutocompleteTextStyle&) override {
        return perCharacter_ * static_cast<double>(text::graphemeCount(text));
    }

private:
    double perCharacter_;
};

// A session as the product runtimes configure it: 5 tokens, 4 visible units.
inline AutocompleteSession makeSession(int64_t maxChunkTokens = 5, int64_t maxVisibleAcceptanceUnits = 4) {
    return AutocompleteSession(std::make_shared<FixedWidthMeasurer>(),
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
