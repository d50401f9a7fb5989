// Releasing model requests the owner withdraws, and the prompt texts of the requests the session makes.

#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {

using namespace sessionrules;

bool AutocompleteSession::cancelInFlightModelRequest(uint64_t requestID) {
    if (const WaitingInitial* waiting = state.as<WaitingInitial>()) {
        if (waiting->request.id != requestID) return false;
        state = State::idle();
        return true;
    }
    ActiveSuggestion* active = state.as<ActiveSuggestion>();
    if (!active) return false;

    // A released chunk keeps the text proven so far, without a completed anchor; the display is
    // left to the next update or refit.
    if (const auto* initial = active->chunk0.modelState.as<Chunk0ModelState::InFlightInitial>();
        initial && initial->chunk.request.id == requestID) {
        active->chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
        return true;
    }
    if (const auto* topUp = active->chunk0.modelState.as<Chunk0ModelState::InFlightTopUp>();
        topUp && topUp->topUp.request.id == requestID) {
        active->chunk0.modelState = Chunk0ModelState::provenPrefixWithoutCompletedAnchor();
        active->preserveTabCaptureUntilTopUpDisplay = false;
        return true;
    }
    if (const auto* topUp = active->chunk1.modelState.as<Chunk1ModelState::InFlightTopUp>();
        topUp && topUp->topUp.request.id == requestID) {
        active->chunk1.modelState =
            active->chunk1.text ? Chunk1ModelState::provenPrefixWithoutCompletedAnchor() : Chunk1ModelState::absent();
        active->preserveTabCaptureUntilTopUpDisplay = false;
        return true;
    }
    return false;
}

namespace {

// One copy of the two texts, without the temporaries of concatenating strings.
SharedText joined(std::string_view front, std::string_view back) {
    std::string text;
    text.reserve(front.size() + back.size());
    text.append(front).append(back);
    return SharedText(std::move(text));
}

}  // namespace

AutocompleteModelRequest AutocompleteSession::makeModelRequest(const ModelRequestPrompt& prompt) {
    AutocompleteModelRequest request;
    request.id = takeRequestID();
    request.surfaceID = std::string(prompt.surfaceID);
    request.revisionId = prompt.revisionId;
    request.surroundingContextObservationRevision = prompt.surroundingContextObservationRevision;
    request.prompt = joined(prompt.prompt, prompt.modelContinuation);
    request.requiredPromptSuffix = joined(prompt.promptUserDraft, prompt.modelContinuation);
    request.capacityFallbackPrompt =
        capacityFallbackPrompt(prompt.promptCapacityFallback, prompt.promptUserDraft, prompt.modelContinuation);
    request.generationPolicy = prompt.generationPolicy;
    return request;
}

std::optional<std::string> sessionrules::capacityFallbackPrompt(
    const std::optional<WritingPromptCapacityFallback>& fallback, std::string_view promptUserDraft,
    std::string_view modelContinuation) {
    if (!fallback) return std::nullopt;
    return fallback->serializedPrompt(promptUserDraft, modelContinuation);
}

std::optional<std::string> sessionrules::promptForCurrentProof(const ActiveSuggestion& active) {
    if (active.pendingAcceptedText.empty()) return active.basePrompt.text();
    std::optional<std::string> userDraft =
        AutocompleteUTF8Text::droppingSuffix(active.pendingAcceptedText, active.basePrompt.userDraft());
    if (!userDraft) return std::nullopt;
    return active.basePrompt.prefix() + *userDraft;
}

}  // namespace corvaline
