#pragma once

// Builders for the initial-request and surface-update tests: writing contracts for one chat field,
// surfaces in every readiness, and a held answer made from the session's own waiting request.

#include <optional>
#include <string>
#include <utility>

#include "../AutocompleteTestSupport.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline::testing {

using Session = AutocompleteSession;

inline constexpr const char* field = "chat:1";
inline constexpr const char* otherField = "chat:2";
inline constexpr const char* context = "Thread: lunch plans\nMe: ";

inline WritingAutocompleteContract contractFor(const std::string& surfaceID, uint64_t revisionId, const std::string& draft,
                                               WritingPromptProjectionConstraints constraints = {},
                                               std::string promptPrefix = context) {
    return WritingAutocompleteContract({.surfaceID = surfaceID,
                                        .revisionId = revisionId,
                                        .promptPrefix = std::move(promptPrefix),
                                        .promptProjectionConstraints = constraints,
                                        .promptUserDraft = draft,
                                        .userDraft = draft});
}

inline SuggestionSurfaceState surfaceWith(const std::string& surfaceID, uint64_t revisionId, const std::string& draft,
                                          SuggestionPlacementReadiness readiness, bool canInject = true) {
    SuggestionSurfaceState surface = readySurface(surfaceID, revisionId, draft);
    surface.placementReadiness = std::move(readiness);
    surface.canInject = canInject;
    return surface;
}

// The caret geometry is not known yet.
inline SuggestionSurfaceState unplacedSurface(const std::string& surfaceID, uint64_t revisionId, const std::string& draft) {
    return surfaceWith(surfaceID, revisionId, draft, SuggestionPlacementReadiness::retryableUnavailable());
}

// Placed, but the system cannot type into it.
inline SuggestionSurfaceState readOnlySurface(const std::string& surfaceID, uint64_t revisionId, const std::string& draft) {
    return surfaceWith(surfaceID, revisionId, draft, SuggestionPlacementReadiness::ready(placement(400)), false);
}

// The answer to the session's waiting request, held as the core holds it while nothing can show it.
inline void holdAnswer(Session& session, const std::string& chunk,
                       std::optional<AutocompleteScopedTokenEvidence> facts = std::nullopt) {
    const Session::WaitingInitial waiting = *session.state.as<Session::WaitingInitial>();
    session.state = Session::State::hiddenInitial({
        .surfaceID = waiting.surfaceID,
        .revisionId = waiting.revisionId,
        .draft = waiting.draft,
        .prompt = waiting.prompt,
        .promptUserDraft = waiting.promptUserDraft,
        .promptContextFrameID = waiting.requestPromptContextFrameID,
        .surroundingContextObservationRevision = waiting.requestSurroundingContextObservationRevision,
        .promptCapacityFallback = waiting.promptCapacityFallback,
        .promptProjectionConstraints = waiting.promptProjectionConstraints,
        .generationPolicy = waiting.generationPolicy,
        .placement = waiting.placement,
        .surfaceProof = waiting.surfaceProof,
        .requestPromptPrefix = waiting.requestPromptPrefix,
        .requestPrompt = waiting.request.prompt,
        .requestID = waiting.request.id,
        .requestPromptUserDraft = waiting.requestPromptUserDraft,
        .chunkPromptUserDraft = waiting.promptUserDraft,
        .chunk = chunk,
        .chunkFacts = std::move(facts),
        .chunkFactsSource = Session::ModelChunkFactsSource::hiddenChunk,
    });
}

inline const Session::WaitingInitial& waitingOf(const Session& session) { return *session.state.as<Session::WaitingInitial>(); }
inline const Session::HiddenInitialCandidate& hiddenOf(const Session& session) {
    return *session.state.as<Session::HiddenInitialCandidate>();
}

}  // namespace corvaline::testing
