// A surface update while the first answer is pending or held: follow the typed text without a new
// writing contract, keeping the request in flight or re-anchoring it, or drop what cannot be explained.

#include <utility>

#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;

bool isShowable(const SuggestionSurfaceState& surface) { return surface.readyPlacement() && surface.canInject; }

// The prompt's user draft grown by the text typed into the field.
struct DraftExtension {
    std::string userDraft;
    std::string insertedText;
};

// `draft` is the state's draft, `userDraft` its prompt user draft, `surfaceDraft` the field's draft now.
std::optional<DraftExtension> extendUserDraft(std::string_view draft, std::string_view userDraft,
                                              std::string_view surfaceDraft,
                                              const std::optional<std::string>& trustedAppendedText) {
    if (trustedAppendedText) {
        // The system knows what it typed: nothing else is inferred.
        if (surfaceDraft != std::string(draft) + *trustedAppendedText) return std::nullopt;
        return DraftExtension{std::string(userDraft) + *trustedAppendedText, *trustedAppendedText};
    }
    if (std::optional<std::string> inserted = AutocompleteUTF8Text::droppingPrefix(draft, surfaceDraft)) {
        // Appended text extends the prompt only when the prompt's user draft is the draft's tail.
        const bool userDraftIsTail = draft.empty() ? userDraft.empty()
                                                   : !userDraft.empty() && AutocompleteUTF8Text::hasSuffix(userDraft, draft);
        if (!userDraftIsTail) return std::nullopt;
        return DraftExtension{std::string(userDraft) + *inserted, std::move(*inserted)};
    }
    std::optional<Session::InsertionProjection> projection = sessionrules::insertionProjection(draft, surfaceDraft, userDraft);
    if (!projection) return std::nullopt;
    return DraftExtension{std::move(projection->promptUserDraft), std::move(projection->insertedText)};
}

// The prompt for the typed text, or none when the user draft no longer extends the anchor, or the
// extension or the constraints refuse it.
std::optional<WritingPromptProjection> projectTypedText(std::string_view draft, std::string_view userDraft,
                                                        std::string_view anchorUserDraft, std::string_view requestPromptPrefix,
                                                        const WritingPromptProjectionConstraints& constraints,
                                                        const SuggestionSurfaceState& surface,
                                                        const std::optional<std::string>& trustedAppendedText) {
    if (!AutocompleteUTF8Text::hasPrefix(anchorUserDraft, userDraft)) return std::nullopt;
    std::optional<DraftExtension> extension = extendUserDraft(draft, userDraft, surface.draft, trustedAppendedText);
    if (!extension) return std::nullopt;
    return constraints.projectPrompt(requestPromptPrefix, extension->userDraft, std::string_view(extension->insertedText));
}

AutocompleteSessionUpdate droppedUpdate(std::string_view decision, AutocompleteReadScope readScope) {
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                            .requiredReadScope = readScope,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                            .decisions = {Decision(std::string(decision))}});
}

// A read of the same field that none of the rules explains: the pipeline recovers with a writing update.
AutocompleteSessionUpdate divergedUpdate(const SuggestionSurfaceState& surface, std::string_view decision) {
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                            .clearSurfaceID = surface.surfaceID,
                                            .requiredReadScope = AutocompleteReadScope::fullContext,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                            .routingOutcome = AutocompleteSessionRoutingOutcome::surfaceOnlyDraftDiverged,
                                            .decisions = {Decision(std::string(decision))}});
}

// The host collapsed white space at the end of the draft: a proof that restates the state's draft.
std::optional<SuggestionSurfaceState> collapsedProof(const SuggestionSurfaceState& surface, std::string_view draft,
                                                     const SuggestionSurfaceState& previousProof,
                                                     const std::string& promptUserDraft) {
    return sessionrules::boundaryWhitespaceCollapsedSurfaceProof(
        surface, draft, previousProof,
        [&promptUserDraft](std::string_view suffix) { return AutocompleteUTF8Text::hasSuffix(suffix, promptUserDraft); });
}

}  // namespace

AutocompleteSessionUpdate Session::updateWaitingInitialSurface(WaitingInitial waiting, const SuggestionSurfaceState& surface,
                                                               const std::optional<std::string>& trustedAppendedText) {
    if (!AutocompleteIdentifiers::same(waiting.surfaceID, surface.surfaceID)) {
        state = State::idle();
        return droppedUpdate("surface.waitingInitialDropped", AutocompleteReadScope::surfaceOnly);
    }
    if (surface.revisionId < waiting.revisionId) return AutocompleteSessionUpdate::unchanged();

    // Adopts a proof that restates the draft, and shows a retained answer when it now can.
    const auto recheck = [&](const SuggestionSurfaceState& proof) {
        waiting.revisionId = proof.revisionId;
        waiting.surfaceProof = proof;
        const bool showable = isShowable(proof);
        if (showable) waiting.placement = proof.placement();
        waiting.displaySuspendedUntilSurfaceProof = !showable;
        state = State::waitingInitial(waiting);
        if (showable) {
            if (std::optional<AutocompleteSessionUpdate> promoted =
                    promoteRetainedInitialPrefixIfReady(waiting, {Decision("surface.recheckedWaitingInitial")})) {
                return std::move(*promoted);
            }
        }
        return keptUpdate(proof, {Decision("surface.recheckedWaitingInitial")});
    };
    if (surface.draft == waiting.draft) return recheck(surface);
    if (std::optional<SuggestionSurfaceState> collapsed =
            collapsedProof(surface, waiting.draft, waiting.surfaceProof, waiting.promptUserDraft)) {
        // The collapsed proof's placement replaces the old one, absent or not.
        waiting.placement = collapsed->placement();
        return recheck(*collapsed);
    }

    const std::optional<WritingPromptProjection> projection =
        projectTypedText(waiting.draft, waiting.promptUserDraft, waiting.requestContext.promptUserDraft, waiting.requestContext.promptPrefix,
                         waiting.promptProjectionConstraints, surface, trustedAppendedText);
    if (!projection) {
        state = State::idle();
        return divergedUpdate(surface, "surface.waitingInitialDropped");
    }

    const std::optional<std::string> typedAhead =
        AutocompleteUTF8Text::droppingPrefix(waiting.requestContext.promptUserDraft, projection->promptUserDraft);
    const auto reanchor = [&](std::vector<Decision> decisions) {
        std::string clearSurfaceID = waiting.surfaceID;
        return startReanchoredInitialRequest(
            anchoredWaitingInitial(waiting, surface, projection->prompt, projection->promptUserDraft, surface.placement()),
            std::move(clearSurfaceID), std::move(decisions));
    };
    if (!typedAhead) return reanchor({Decision("model.initialRequestReanchored")});
    if (shouldImmediatelyReanchorSilentInitialRequest(waiting, *typedAhead)) {
        return reanchor({Decision("model.initialRequestReanchored"), Decision("model.initialRequest")});
    }

    // The request in flight stays; its answer is matched against the typed-ahead text later.
    waiting.draft = surface.draft;
    waiting.revisionId = surface.revisionId;
    waiting.prompt = projection->prompt;
    waiting.promptUserDraft = projection->promptUserDraft;
    waiting.placement = surface.placement();
    waiting.surfaceProof = surface;
    waiting.displaySuspendedUntilSurfaceProof = !isShowable(surface);
    state = State::waitingInitial(std::move(waiting));
    return keptUpdate(surface, {Decision("model.initialRequestPreserved"), Decision("surface.recheckedWaitingInitial")});
}

AutocompleteSessionUpdate Session::updateHiddenInitialSurface(HiddenInitialCandidate hidden,
                                                              const SuggestionSurfaceState& surface,
                                                              const std::optional<std::string>& trustedAppendedText) {
    if (!AutocompleteIdentifiers::same(hidden.surfaceID, surface.surfaceID)) {
        state = State::idle();
        return droppedUpdate("surface.hiddenInitialDropped", AutocompleteReadScope::fullContext);
    }
    if (surface.revisionId < hidden.revisionId) return AutocompleteSessionUpdate::unchanged();

    const auto promote = [&](const SuggestionSurfaceState& proof) {
        return promoteHiddenInitialIfReady(hidden, hidden.prompt, hidden.promptUserDraft, hidden.promptContextFrameID,
                                           hidden.generationPolicy, proof, *proof.readyPlacement());
    };
    const auto keep = [&](const SuggestionSurfaceState& proof) {
        state = State::hiddenInitial(hidden);
        return keptUpdate(proof, {Decision("surface.recheckedHiddenInitial")});
    };

    if (surface.draft == hidden.draft) {
        hidden.revisionId = surface.revisionId;
        hidden.surfaceProof = surface;
        if (!isShowable(surface)) return keep(surface);
        hidden.placement = surface.placement();
        if (std::optional<AutocompleteSessionUpdate> promoted = promote(surface)) return std::move(*promoted);
        return restartDivergedHiddenInitial(hidden, hidden.prompt, hidden.promptUserDraft, surface, hidden.placement);
    }
    if (std::optional<SuggestionSurfaceState> collapsed =
            collapsedProof(surface, hidden.draft, hidden.surfaceProof, hidden.promptUserDraft)) {
        hidden.revisionId = collapsed->revisionId;
        hidden.surfaceProof = *collapsed;
        hidden.placement = collapsed->placement();
        // No restart on this road: the draft is the one the candidate was held for.
        if (isShowable(*collapsed)) {
            if (std::optional<AutocompleteSessionUpdate> promoted = promote(*collapsed)) return std::move(*promoted);
        }
        return keep(*collapsed);
    }

    const std::optional<WritingPromptProjection> projection =
        projectTypedText(hidden.draft, hidden.promptUserDraft, hidden.chunkPromptUserDraft, hidden.requestPromptPrefix,
                         hidden.promptProjectionConstraints, surface, trustedAppendedText);
    if (!projection) {
        state = State::idle();
        return divergedUpdate(surface, "surface.hiddenInitialDropped");
    }

    if (!hiddenInitialCanPromoteLater(hidden, projection->promptUserDraft, hidden.promptContextFrameID, surface,
                                      hidden.generationPolicy)) {
        return restartDivergedHiddenInitial(hidden, projection->prompt, projection->promptUserDraft, surface,
                                            surface.placement());
    }
    if (!AutocompleteUTF8Text::hasPrefix(hidden.chunkPromptUserDraft, projection->promptUserDraft)) {
        std::string clearSurfaceID = hidden.surfaceID;
        return startReanchoredInitialRequest(anchoredWaitingInitial(waitingInitialContext(hidden), surface, projection->prompt,
                                                                    projection->promptUserDraft, surface.placement()),
                                             std::move(clearSurfaceID), {Decision("model.initialRequestReanchored")});
    }
    hidden.draft = surface.draft;
    hidden.revisionId = surface.revisionId;
    hidden.prompt = projection->prompt;
    hidden.promptUserDraft = projection->promptUserDraft;
    hidden.surfaceProof = surface;
    hidden.placement = surface.placement();
    if (isShowable(surface)) {
        if (std::optional<AutocompleteSessionUpdate> promoted = promote(surface)) return std::move(*promoted);
    }
    return keep(surface);
}

}  // namespace corvaline
