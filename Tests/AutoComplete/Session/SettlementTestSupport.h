#pragma once

// Builders for the settlement, proof-matching and render tests: an active suggestion reached
// white-box, with the fields a Part reads set the way the session core leaves them.

#include <string>
#include <utility>
#include <vector>

#include "Tests/AutoComplete/AutocompleteTestSupport.h"
#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline::testing {

using Session = AutocompleteSession;

inline constexpr const char* promptPrefix = "P:";

// A suggestion of `chunk0` (completed, no chunk 1) after the proven draft `draft`, on chat:1 at
// revision 1, display 1, nothing shown yet.
inline Session::ActiveSuggestion activeSuggestion(const std::string& draft, const std::string& chunk0,
                                                  const SuggestionPlacement& at = placement(400)) {
    Session::ActiveSuggestion active;
    active.surfaceID = chatField;
    active.revisionId = 1;
    active.basePrompt = Session::ActiveBasePrompt::joined(promptPrefix, draft);
    active.generationPolicy = AutocompleteSessionConfiguration::defaultGenerationPolicy(5);
    active.lastProvenDraft = draft;
    active.displayID = 1;
    active.placement = at;
    active.surfaceProof = readySurface(chatField, 1, draft, at);
    active.chunk0.text = chunk0;
    active.chunk0.factsSource = Session::ModelChunkFactsSource::modelChunk;
    active.chunk0.modelState = Session::Chunk0ModelState::completed();
    active.modelContinuationOriginPrompt = active.basePrompt.text();
    return active;
}

// The session's record of a plan of `active` showing `units`, and the hand-off plan it was sent as.
inline Session::DisplayPlan displayPlan(const Session::ActiveSuggestion& active, uint64_t displayID,
                                        const std::vector<std::string>& units, int64_t acceptedUnitCount = 0,
                                        double requiredInlineWidth = 10) {
    return Session::DisplayPlan{.displayID = displayID,
                                .surfaceID = active.surfaceID,
                                .revisionId = active.revisionId,
                                .basePrompt = active.basePrompt.text(),
                                .expectedDraft = active.expectedDraft(),
                                .suggestionText = joinedTokens(units),
                                .acceptanceUnits = units,
                                .fittedPlacement = active.placement,
                                .requiredInlineWidth = requiredInlineWidth,
                                .acceptedUnitCount = acceptedUnitCount};
}

inline SuggestionDisplayPlan handoffPlan(const Session::DisplayPlan& plan) {
    return handoffPlan(plan.displayID, plan.surfaceID, plan.revisionId, plan.expectedDraft, plan.acceptanceUnits,
                       plan.requiredInlineWidth, plan.acceptedUnitCount);
}

inline Session::RestorableConsumedSuggestionSegment segment(
    const std::string& text, Session::RestorableConsumptionKind kind,
    Session::RestorableChunkTransition transition = Session::RestorableChunkTransition::prependToCurrentChunk()) {
    return {.text = text,
            .facts = std::nullopt,
            .factsSource = Session::ModelChunkFactsSource::unavailable,
            .consumptionKind = kind,
            .chunkTransition = std::move(transition)};
}

// Scripts of reads: `count` copies of one step, and one script after another.
template <class Step>
std::vector<Step> repeated(std::size_t count, const Step& step) {
    return std::vector<Step>(count, step);
}

template <class Step>
std::vector<Step> operator+(std::vector<Step> first, const std::vector<Step>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

inline std::vector<std::string> segmentTexts(const Session::ActiveSuggestion& active) {
    std::vector<std::string> texts;
    for (const auto& consumed : active.restorableConsumedSegments) texts.push_back(consumed.text);
    return texts;
}

inline AutocompleteModelRequest modelRequest(uint64_t id) {
    AutocompleteModelRequest request;
    request.id = id;
    request.surfaceID = chatField;
    return request;
}

inline Session::InFlightTopUp topUp(uint64_t id) {
    return Session::InFlightTopUp{.request = modelRequest(id)};
}

}  // namespace corvaline::testing
