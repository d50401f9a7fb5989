#pragma once

// Builders for the initial-request and surface-update tests: writing contracts for one chat field,
// surfaces in every readiness, and the model's answer to the session's own waiting request.

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "Tests/AutoComplete/Session/ModelRunScript.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "Tests/AutoComplete/AutocompleteTestSupport.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline::testing {

using Session = AutocompleteSession;

inline constexpr const char* field = chatField;
inline constexpr const char* otherField = "chat:2";
inline constexpr const char* context = "Thread: lunch plans\nMe: ";

inline WritingAutocompleteContract contractFor(const std::string& surfaceID, uint64_t revisionId, const std::string& draft,
                                               WritingPromptProjectionConstraints constraints = {},
                                               std::string promptPrefix = context) {
    return writingContract(readySurface(surfaceID, revisionId, draft), std::move(promptPrefix), std::nullopt, constraints);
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

// The model answers the session's waiting request while nothing can show it: the session holds it.
inline void holdAnswer(Session& session, const Tokens& answer) {
    session.receive(completedChunk(session.state.as<Session::WaitingInitial>()->request.id, answer));
    EXPECT_TRUE(session.state.is<Session::HiddenInitialCandidate>());
}

inline const Session::WaitingInitial& waitingOf(const Session& session) { return *session.state.as<Session::WaitingInitial>(); }
inline const Session::HiddenInitialCandidate& hiddenOf(const Session& session) {
    return *session.state.as<Session::HiddenInitialCandidate>();
}

}  // namespace corvaline::testing
