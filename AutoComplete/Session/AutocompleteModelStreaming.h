#pragma once

// Small rules shared by the roads on which streamed prefixes, completed chunks and failures of
// model requests reach the session. Internal to the session's sources.

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "AutoComplete/Display/AutocompleteSuggestionFitOutcome.h"
#include "AutoComplete/Display/AutocompleteVisibleSuggestionKey.h"
#include "AutoComplete/Policy/AutocompleteCandidateQualityEvaluation.h"
#include "AutoComplete/Policy/AutocompleteScopedTokenEvidence.h"
#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline::AutocompleteModelStreaming {

using Decisions = std::vector<AutocompleteSessionDecision>;

Decisions decisions(std::initializer_list<std::string_view> names);
// The lists one after the other, in order.
Decisions concatenated(std::initializer_list<const Decisions*> lists);

// Whether one text, after canonical boundary white space at the seam with `after`, begins with the
// other: the model may still be catching up with what the user typed, or the user with the model.
bool canonicalTextsAgree(std::string_view generated, std::string_view typed, std::string_view after);

// What a fit shows; none when nothing fits.
std::optional<AutocompleteVisibleSuggestionKey> visibleSuggestionKey(const AutocompleteSuggestionFitOutcome& outcome);

// The evidence that goes with the text the quality policy accepted: unchanged when it kept the
// model's text whole, without facts once it cut or changed it.
std::optional<AutocompleteScopedTokenEvidence> acceptedTextEvidence(
    const AutocompleteCandidateQualityEvaluation& evaluation, std::string_view acceptedText,
    const std::optional<AutocompleteScopedTokenEvidence>& evidence);

// The evidence of a completed answer: exact when its visible token facts cover the text, else the
// facts alone with the reason; none without facts.
std::optional<AutocompleteScopedTokenEvidence> completedChunkEvidence(const AutocompleteModelChunk& chunk);

// The suggestion's running top-up with the chunk whose model state holds it.
struct LocatedTopUp {
    AutocompleteSession::ModelChunkSlot slot;
    AutocompleteSession::InFlightTopUp topUp;
};
std::optional<LocatedTopUp> locateInFlightTopUp(const AutocompleteSession::ActiveSuggestion& active);
// Writes a changed top-up back into the slot's model state.
void storeInFlightTopUp(const LocatedTopUp& located, AutocompleteSession::ActiveSuggestion& active);

}  // namespace corvaline::AutocompleteModelStreaming
