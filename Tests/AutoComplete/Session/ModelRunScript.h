#pragma once

// A scripted model and the owner's side of the session for the model-streaming tests: each request
// streams proven prefixes with consistent token facts and ends with an answer or a failure, and
// every update the session returns is applied in order, as the pipeline does.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Tests/AutoComplete/AutocompleteTestSupport.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "WritingAutocompleteContracts/WritingPromptProjectionConstraints.h"

namespace corvaline::testing {

using Tokens = std::vector<std::string>;
using Names = std::vector<std::string>;

inline AutocompleteProvenModelPrefix provenPrefix(uint64_t requestID, const Tokens& tokens) {
    return {.requestID = requestID,
            .generatedPrefix = joinedTokens(tokens),
            .sampledTokenCount = static_cast<int64_t>(tokens.size()),
            .facts = distributionFacts(tokens, std::nullopt)};
}

inline AutocompleteModelChunk completedChunk(
    uint64_t requestID, const Tokens& tokens,
    std::optional<InferenceGenerationTermination> termination = InferenceGenerationTermination::stopToken) {
    return {.requestID = requestID, .text = joinedTokens(tokens), .facts = distributionFacts(tokens, termination)};
}

// The owner of one session: starts typing bursts, delivers the model's output and applies every
// update in order. A streamed prefix is delivered only while the session observes its request.
class ModelRunOwner {
public:
    static constexpr const char* surfaceID = "notes:compose";
    static constexpr const char* promptPrefix = "Notes:\n";

    AutocompleteSession session = makeSession();
    std::vector<AutocompleteSessionUpdate> updates;
    // Every request the session asked the model to run, in order.
    std::vector<AutocompleteModelRequest> requests;
    std::optional<SuggestionDisplayPlan> shown;

    const AutocompleteSessionUpdate& apply(AutocompleteSessionUpdate update) {
        if (const SuggestionDisplayPlan* plan = update.display.shownPlan()) {
            shown = *plan;
        } else if (update.display.is<AutocompleteDisplayUpdate::Clear>()) {
            shown.reset();
        }
        if (update.modelRequest) requests.push_back(*update.modelRequest);
        updates.push_back(std::move(update));
        return updates.back();
    }

    // Delivers a prefix when the session still observes the request; absent when the owner had
    // stopped delivering.
    std::optional<AutocompleteSessionUpdate> stream(uint64_t requestID, const Tokens& tokens) {
        if (!session.shouldObserveModelProgress(requestID)) return std::nullopt;
        return apply(session.receive(provenPrefix(requestID, tokens)));
    }
    const AutocompleteSessionUpdate& complete(
        uint64_t requestID, const Tokens& tokens,
        std::optional<InferenceGenerationTermination> termination = InferenceGenerationTermination::stopToken) {
        return apply(session.receive(completedChunk(requestID, tokens, termination)));
    }
    const AutocompleteSessionUpdate& fail(uint64_t requestID) {
        AutocompleteModelRequest request;
        for (const AutocompleteModelRequest& made : requests) {
            if (made.id == requestID) request = made;
        }
        request.id = requestID;
        return apply(session.fail(request));
    }

    SuggestionSurfaceState surface(const SharedText& draft, uint64_t revisionId = 1) const {
        return readySurface(surfaceID, revisionId, draft);
    }

    // The field holds `draft` and the session waits for the initial request it started for it:
    // the record and request an update of this draft leaves behind.
    const AutocompleteModelRequest& beginTyping(const std::string& draft, uint64_t revisionId = 1,
                                                std::optional<uint64_t> surroundingContextRevision = std::nullopt) {
        const std::string prompt = std::string(promptPrefix) + draft;
        const AutocompleteModelRequest request{
            .id = session.takeRequestID(),
            .surfaceID = surfaceID,
            .revisionId = revisionId,
            .surroundingContextObservationRevision = surroundingContextRevision,
            .prompt = prompt,
            .requiredPromptSuffix = draft,
            .generationPolicy = session.configuration.defaultGenerationPolicy(),
        };
        SuggestionSurfaceState proof = surface(draft, revisionId);
        proof.surroundingContextObservationRevision = surroundingContextRevision;
        session.state = AutocompleteSession::State::waitingInitial({
            .surfaceID = surfaceID,
            .revisionId = revisionId,
            .draft = draft,
            .prompt = prompt,
            .promptUserDraft = draft,
            .promptProjectionConstraints = WritingPromptProjectionConstraints::unrestricted,
            .generationPolicy = session.configuration.defaultGenerationPolicy(),
            .placement = proof.placement(),
            .surfaceProof = proof,
            .request = request,
            .requestContext = {.promptPrefix = promptPrefix,
                               .promptUserDraft = draft,
                               .surroundingContextObservationRevision = surroundingContextRevision,
                               .surfaceDraft = draft},
        });
        requests.push_back(request);
        return requests.back();
    }

    // The user typed ahead of the waiting request: the record follows the field, the request runs on.
    void typeAhead(const std::string& typed) {
        AutocompleteSession::WaitingInitial& waiting = *session.state.as<AutocompleteSession::WaitingInitial>();
        waiting.draft += typed;
        waiting.promptUserDraft += typed;
        waiting.prompt += typed;
        waiting.revisionId += 1;
        waiting.surfaceProof = surface(waiting.draft, waiting.revisionId);
    }

    AutocompleteSession::ActiveSuggestion& active() { return *session.state.as<AutocompleteSession::ActiveSuggestion>(); }
    const AutocompleteSession::WaitingInitial& waiting() const {
        return *session.state.as<AutocompleteSession::WaitingInitial>();
    }
    std::string shownText() const { return shown ? shown->suggestionText() : std::string(); }
    std::vector<std::string> shownUnits() const { return shown ? shown->acceptanceUnits() : std::vector<std::string>{}; }
};

}  // namespace corvaline::testing
