#include "AutoComplete/Session/AutocompleteModelStreaming.h"

#include <string>

#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline::AutocompleteModelStreaming {

using Session = AutocompleteSession;

Decisions decisions(std::initializer_list<std::string_view> names) {
    Decisions result;
    result.reserve(names.size());
    for (std::string_view name : names) result.emplace_back(std::string(name));
    return result;
}

Decisions concatenated(std::initializer_list<const Decisions*> lists) {
    Decisions result;
    for (const Decisions* list : lists) result.insert(result.end(), list->begin(), list->end());
    return result;
}

bool canonicalTextsAgree(std::string_view generated, std::string_view typed, std::string_view after) {
    const std::string canonicalGenerated = AutocompleteBoundaryWhitespace::canonicalContinuation(generated, after);
    const std::string canonicalTyped = AutocompleteBoundaryWhitespace::canonicalContinuation(typed, after);
    return AutocompleteUTF8Text::hasPrefix(canonicalTyped, canonicalGenerated) ||
           AutocompleteUTF8Text::hasPrefix(canonicalGenerated, canonicalTyped);
}

std::optional<AutocompleteVisibleSuggestionKey> visibleSuggestionKey(const AutocompleteSuggestionFitOutcome& outcome) {
    const AutocompleteFittedSuggestion* fitted = outcome.fittedSuggestion();
    if (!fitted) return std::nullopt;
    return AutocompleteVisibleSuggestionKey{.text = fitted->suggestionText, .acceptanceUnits = fitted->acceptanceUnits};
}

std::optional<AutocompleteScopedTokenEvidence> acceptedTextEvidence(
    const AutocompleteCandidateQualityEvaluation& evaluation, std::string_view acceptedText,
    const std::optional<AutocompleteScopedTokenEvidence>& evidence) {
    if (!evidence || acceptedText == evaluation.originalText) return evidence;
    return AutocompleteScopedTokenEvidence{
        .runtimeFacts = evidence->runtimeFacts,
        .visibleTokenFacts = {},
        .availability = AutocompleteScopedTokenEvidenceAvailability::unavailableAfterCandidateTransformation,
    };
}

std::optional<AutocompleteScopedTokenEvidence> completedChunkEvidence(const AutocompleteModelChunk& chunk) {
    if (!chunk.facts) return std::nullopt;
    return AutocompleteTokenEvidenceProjection::modelContinuation(chunk.text, *chunk.facts);
}

std::optional<LocatedTopUp> locateInFlightTopUp(const Session::ActiveSuggestion& active) {
    if (const auto* topUp = active.chunk0.modelState.as<Session::Chunk0ModelState::InFlightTopUp>()) {
        return LocatedTopUp{.slot = Session::ModelChunkSlot::chunk0, .topUp = topUp->topUp};
    }
    if (const auto* topUp = active.chunk1.modelState.as<Session::Chunk1ModelState::InFlightTopUp>()) {
        return LocatedTopUp{.slot = Session::ModelChunkSlot::chunk1, .topUp = topUp->topUp};
    }
    return std::nullopt;
}

void storeInFlightTopUp(const LocatedTopUp& located, Session::ActiveSuggestion& active) {
    if (located.slot == Session::ModelChunkSlot::chunk0) {
        active.chunk0.modelState = Session::Chunk0ModelState::inFlightTopUp(located.topUp);
    } else {
        active.chunk1.modelState = Session::Chunk1ModelState::inFlightTopUp(located.topUp);
    }
}

}  // namespace corvaline::AutocompleteModelStreaming
