#pragma once

// What the session's initial-request operations share: readiness of a surface, the prompt context a
// pending request was made in, and the one way a new initial request and its waiting record are made.
// Internal to the engine's session sources.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline::AutocompleteSessionInitialRequests {

using WaitingInitial = AutocompleteSession::WaitingInitial;
using HiddenInitialCandidate = AutocompleteSession::HiddenInitialCandidate;

// The surface's placement when it is ready, even when the surface cannot inject.
std::optional<SuggestionPlacement> readyPlacement(const SuggestionSurfaceState& surface);
// A ready placement on a surface the system can type into.
bool isDisplayReady(const SuggestionSurfaceState& surface);
// Empty once white space and line breaks are trimmed from both ends.
bool isBlank(std::string_view text);
// Identifiers compare as ordinary strings (canonical equivalence); two absent values are equal.
bool sameIdentifier(std::string_view a, std::string_view b);
bool sameOptionalIdentifier(const std::optional<std::string>& a, const std::optional<std::string>& b);

std::vector<AutocompleteSessionDecision> decisions(std::initializer_list<std::string_view> names);

// The prompt context of a waiting request or a hidden candidate, as the contract checks see it.
struct PendingPromptContext {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::string requestPrompt;
    std::string requestPromptPrefix;
    // The user draft the pending model text was made for.
    std::string anchorUserDraft;
    std::optional<std::string> promptContextFrameID;
    std::optional<uint64_t> surroundingContextObservationRevision;
    std::optional<WritingPromptCapacityFallback> promptCapacityFallback;
    WritingPromptProjectionConstraints promptProjectionConstraints;
    AutocompleteGenerationPolicy generationPolicy;
};
PendingPromptContext pendingPromptContext(const WaitingInitial& waiting);
PendingPromptContext pendingPromptContext(const HiddenInitialCandidate& hidden);

// The contract still describes the prompt the pending text was made in: the same prefix, a user
// draft extending the anchor, the same frame, observation and capacity fallback, and a policy equal
// to the session's default.
bool promptContextMatches(const PendingPromptContext& pending, const WritingAutocompleteContract& writing,
                          const AutocompleteGenerationPolicy& defaultGenerationPolicy);
// Stricter, for an empty field: the same surface, exactly the same prompt and user draft, equal
// projection constraints, and a surface revision not older than the record's.
bool matchesEmptyFieldContract(const PendingPromptContext& pending, const WritingAutocompleteContract& writing,
                               const SuggestionSurfaceState& surface,
                               const AutocompleteGenerationPolicy& defaultGenerationPolicy);

// Everything a new initial request is made from besides the surface.
struct InitialRequestAnchor {
    std::string prompt;
    std::string promptUserDraft;
    std::string requestPromptPrefix;
    std::optional<std::string> promptContextFrameID;
    std::optional<uint64_t> surroundingContextObservationRevision;
    std::optional<WritingPromptCapacityFallback> promptCapacityFallback;
    WritingPromptProjectionConstraints promptProjectionConstraints;
    AutocompleteGenerationPolicy generationPolicy;
    std::optional<SuggestionPlacement> placement;
    bool displaySuspendedUntilSurfaceProof = true;
    bool isSilent = false;
};
// The contract's prompt context with the session's default policy; placement and flags as given.
InitialRequestAnchor anchorFromContract(const WritingAutocompleteContract& writing,
                                        const AutocompleteGenerationPolicy& generationPolicy,
                                        std::optional<SuggestionPlacement> placement, bool displaySuspendedUntilSurfaceProof,
                                        bool isSilent = false);

// A pending request's prompt context with a new prompt: what a re-anchored request is made from.
InitialRequestAnchor anchorFromPendingContext(const PendingPromptContext& pending, std::string prompt,
                                              std::string promptUserDraft, std::optional<SuggestionPlacement> placement,
                                              bool displaySuspendedUntilSurfaceProof);

// Takes the next request identifier, makes the request and its waiting record for the surface and
// makes that record the session's state. Returns the request.
AutocompleteModelRequest startInitialRequest(AutocompleteSession& session, const SuggestionSurfaceState& surface,
                                             InitialRequestAnchor anchor);

// The update that hands a new initial request to the owner: clear the ghost text, replace the
// running request, read the surface only, no Tab.
AutocompleteSessionUpdate initialRequestUpdate(AutocompleteModelRequest request,
                                               AutocompleteCancellationCachePolicy cachePolicy,
                                               const SuggestionSurfaceState& surface,
                                               std::optional<std::string> clearSurfaceID,
                                               std::vector<AutocompleteSessionDecision> decisions);

// A held initial answer judged again against the text typed since its anchor.
struct HiddenInitialJudgement {
    // The candidate does not fit this prompt: a restart is due.
    struct NotPromotable {};
    // Nothing typed since the anchor, and the chunk cannot be shown on this draft yet.
    struct Keep {};
    struct Accepted {
        std::string typedAhead;
        // Scoped to the judged text.
        std::optional<AutocompleteScopedTokenEvidence> evidence;
        AutocompleteCandidateQualityEvaluation evaluation;
    };
    std::variant<NotPromotable, Keep, Accepted> value;
};
HiddenInitialJudgement judgeHiddenInitial(const HiddenInitialCandidate& hidden, std::string_view promptUserDraft,
                                          const std::optional<std::string>& promptContextFrameID,
                                          const SuggestionSurfaceState& surface,
                                          const AutocompleteGenerationPolicy& generationPolicy);

// The surface update's branches for a waiting request and for a held answer: the state record
// is a copy of the session's; the session's state is rewritten on the outcomes that change it.
AutocompleteSessionUpdate updateWaitingInitialSurface(AutocompleteSession& session, WaitingInitial waiting,
                                                      const SuggestionSurfaceState& surface,
                                                      const std::optional<std::string>& trustedAppendedText);
AutocompleteSessionUpdate updateHiddenInitialSurface(AutocompleteSession& session, HiddenInitialCandidate hidden,
                                                     const SuggestionSurfaceState& surface,
                                                     const std::optional<std::string>& trustedAppendedText);

}  // namespace corvaline::AutocompleteSessionInitialRequests
