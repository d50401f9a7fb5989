// A surface update while the first answer is pending or held: follow the typed text without a new
// writing contract, keeping the request in flight or re-anchoring it, or drop what cannot be explained.

#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/AutocompleteSessionInitialRequests.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline::AutocompleteSessionInitialRequests {

namespace {

using Session = AutocompleteSession;
using State = Session::State;
using CachePolicy = AutocompleteCancellationCachePolicy;

// The prompt's user draft grown by the text typed into the field.
struct DraftExtension {
    std::string userDraft;
    std::string insertedText;
};

// D is the state's draft, U its prompt user draft, R the field's draft now.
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
        return DraftExtension{std::string(userDraft) + *inserted, *inserted};
    }
    std::optional<Session::InsertionProjection> projection =
        Session::insertionProjection(draft, surfaceDraft, userDraft);
    if (!projection) return std::nullopt;
    return DraftExtension{std::move(projection->promptUserDraft), std::move(projection->insertedText)};
}

// The prompt for the typed text, or none when the extension or the constraints refuse it.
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

AutocompleteSessionUpdate dropped(Session& session, std::string_view decision, AutocompleteReadScope readScope) {
    session.state = State::idle();
    return AutocompleteSessionUpdate::make({
        .display = AutocompleteDisplayUpdate::clear(),
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
        .cancellationCachePolicy = CachePolicy::invalidateCache,
        .requiredReadScope = readScope,
        .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
        .decisions = decisions({decision}),
    });
}

// A read of the same field that none of the rules explains: the pipeline recovers with a writing update.
AutocompleteSessionUpdate diverged(Session& session, const SuggestionSurfaceState& surface, std::string_view decision) {
    session.state = State::idle();
    return AutocompleteSessionUpdate::make({
        .display = AutocompleteDisplayUpdate::clear(),
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
        .cancellationCachePolicy = CachePolicy::preserveCache,
        .clearSurfaceID = surface.surfaceID,
        .requiredReadScope = AutocompleteReadScope::fullContext,
        .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
        .routingOutcome = AutocompleteSessionRoutingOutcome::surfaceOnlyDraftDiverged,
        .decisions = decisions({decision}),
    });
}

AutocompleteSessionUpdate rechecked(const SuggestionSurfaceState& proof, std::vector<AutocompleteSessionDecision> decided) {
    return AutocompleteSessionUpdate::make({
        .display = AutocompleteDisplayUpdate::unchanged(),
        .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
        .cancellationCachePolicy = CachePolicy::invalidateCache,
        .surfaceProof = proof,
        .requiredReadScope = AutocompleteReadScope::surfaceOnly,
        .tabCapture = AutocompleteTabCaptureUpdate::unchanged(),
        .decisions = std::move(decided),
    });
}

// A new request for the projected prompt, in the replaced state's prompt context.
AutocompleteSessionUpdate reanchored(Session& session, const PendingPromptContext& replaced,
                                     const WritingPromptProjection& projection, const SuggestionSurfaceState& surface,
                                     std::vector<AutocompleteSessionDecision> decided) {
    AutocompleteModelRequest request = startInitialRequest(
        session, surface,
        anchorFromPendingContext(replaced, projection.prompt, projection.promptUserDraft, readyPlacement(surface),
                                 !isDisplayReady(surface)));
    return initialRequestUpdate(std::move(request), CachePolicy::preserveCache, surface, replaced.surfaceID,
                                std::move(decided));
}

// The host collapsed white space at the end of the draft: a proof that restates the state's draft.
std::optional<SuggestionSurfaceState> collapsedProof(const SuggestionSurfaceState& surface, std::string_view draft,
                                                     const SuggestionSurfaceState& previousProof,
                                                     const std::string& promptUserDraft) {
    return Session::boundaryWhitespaceCollapsedSurfaceProof(
        surface, draft, previousProof,
        [&promptUserDraft](std::string_view suffix) { return AutocompleteUTF8Text::hasSuffix(suffix, promptUserDraft); });
}

}  // namespace

AutocompleteSessionUpdate updateWaitingInitialSurface(Session& session, WaitingInitial waiting,
                                                      const SuggestionSurfaceState& surface,
                                                      const std::optional<std::string>& trustedAppendedText) {
    if (!sameIdentifier(waiting.surfaceID, surface.surfaceID)) {
        return dropped(session, "surface.waitingInitialDropped", AutocompleteReadScope::surfaceOnly);
    }
    if (surface.revisionId < waiting.revisionId) return AutocompleteSessionUpdate::unchanged();

    // Adopts a proof that restates the draft, and shows a retained answer when it now can.
    auto recheck = [&](const SuggestionSurfaceState& proof) {
        waiting.revisionId = proof.revisionId;
        waiting.surfaceProof = proof;
        const bool showable = isDisplayReady(proof);
        if (showable) waiting.placement = readyPlacement(proof);
        waiting.displaySuspendedUntilSurfaceProof = !showable;
        session.state = State::waitingInitial(waiting);
        if (showable) {
            if (std::optional<AutocompleteSessionUpdate> promoted =
                    session.promoteRetainedInitialPrefixIfReady(waiting, decisions({"surface.recheckedWaitingInitial"}))) {
                return *promoted;
            }
        }
        return rechecked(proof, decisions({"surface.recheckedWaitingInitial"}));
    };
    if (surface.draft == waiting.draft) return recheck(surface);
    if (std::optional<SuggestionSurfaceState> collapsed =
            collapsedProof(surface, waiting.draft, waiting.surfaceProof, waiting.promptUserDraft)) {
        // The collapsed proof's placement replaces the old one, absent or not.
        waiting.placement = readyPlacement(*collapsed);
        return recheck(*collapsed);
    }

    const std::optional<WritingPromptProjection> projection =
        projectTypedText(waiting.draft, waiting.promptUserDraft, waiting.requestPromptUserDraft,
                         waiting.requestPromptPrefix, waiting.promptProjectionConstraints, surface, trustedAppendedText);
    if (!projection) return diverged(session, surface, "surface.waitingInitialDropped");

    const std::optional<std::string> typedAhead =
        AutocompleteUTF8Text::droppingPrefix(waiting.requestPromptUserDraft, projection->promptUserDraft);
    if (!typedAhead) {
        return reanchored(session, pendingPromptContext(waiting), *projection, surface,
                          decisions({"model.initialRequestReanchored"}));
    }
    if (Session::shouldImmediatelyReanchorSilentInitialRequest(waiting, *typedAhead)) {
        return reanchored(session, pendingPromptContext(waiting), *projection, surface,
                          decisions({"model.initialRequestReanchored", "model.initialRequest"}));
    }

    // The request in flight stays; its answer is matched against the typed-ahead text later.
    waiting.draft = surface.draft;
    waiting.revisionId = surface.revisionId;
    waiting.prompt = projection->prompt;
    waiting.promptUserDraft = projection->promptUserDraft;
    waiting.placement = readyPlacement(surface);
    waiting.surfaceProof = surface;
    waiting.displaySuspendedUntilSurfaceProof = !isDisplayReady(surface);
    session.state = State::waitingInitial(std::move(waiting));
    return rechecked(surface, decisions({"model.initialRequestPreserved", "surface.recheckedWaitingInitial"}));
}

AutocompleteSessionUpdate updateHiddenInitialSurface(Session& session, HiddenInitialCandidate hidden,
                                                     const SuggestionSurfaceState& surface,
                                                     const std::optional<std::string>& trustedAppendedText) {
    if (!sameIdentifier(hidden.surfaceID, surface.surfaceID)) {
        return dropped(session, "surface.hiddenInitialDropped", AutocompleteReadScope::fullContext);
    }
    if (surface.revisionId < hidden.revisionId) return AutocompleteSessionUpdate::unchanged();

    auto promote = [&](const SuggestionSurfaceState& proof, std::string_view prompt, std::string_view promptUserDraft) {
        return session.promoteHiddenInitialIfReady(hidden, prompt, promptUserDraft, hidden.promptContextFrameID,
                                                   hidden.generationPolicy, proof, *readyPlacement(proof));
    };
    auto keep = [&](const SuggestionSurfaceState& proof) {
        session.state = State::hiddenInitial(hidden);
        return rechecked(proof, decisions({"surface.recheckedHiddenInitial"}));
    };

    if (surface.draft == hidden.draft) {
        hidden.revisionId = surface.revisionId;
        hidden.surfaceProof = surface;
        if (!isDisplayReady(surface)) return keep(surface);
        hidden.placement = readyPlacement(surface);
        session.state = State::hiddenInitial(hidden);
        if (std::optional<AutocompleteSessionUpdate> promoted = promote(surface, hidden.prompt, hidden.promptUserDraft)) {
            return *promoted;
        }
        return session.restartDivergedHiddenInitial(hidden, hidden.prompt, hidden.promptUserDraft, surface,
                                                    hidden.placement);
    }
    if (std::optional<SuggestionSurfaceState> collapsed =
            collapsedProof(surface, hidden.draft, hidden.surfaceProof, hidden.promptUserDraft)) {
        hidden.revisionId = collapsed->revisionId;
        hidden.surfaceProof = *collapsed;
        hidden.placement = readyPlacement(*collapsed);
        session.state = State::hiddenInitial(hidden);
        // No restart on this road: the draft is the one the candidate was held for.
        if (isDisplayReady(*collapsed)) {
            if (std::optional<AutocompleteSessionUpdate> promoted =
                    promote(*collapsed, hidden.prompt, hidden.promptUserDraft)) {
                return *promoted;
            }
        }
        return keep(*collapsed);
    }

    const std::optional<WritingPromptProjection> projection =
        projectTypedText(hidden.draft, hidden.promptUserDraft, hidden.chunkPromptUserDraft, hidden.requestPromptPrefix,
                         hidden.promptProjectionConstraints, surface, trustedAppendedText);
    if (!projection) return diverged(session, surface, "surface.hiddenInitialDropped");

    if (!session.hiddenInitialCanPromoteLater(hidden, projection->promptUserDraft, hidden.promptContextFrameID, surface,
                                              hidden.generationPolicy)) {
        return session.restartDivergedHiddenInitial(hidden, projection->prompt, projection->promptUserDraft, surface,
                                                    readyPlacement(surface));
    }
    if (!AutocompleteUTF8Text::hasPrefix(hidden.chunkPromptUserDraft, projection->promptUserDraft)) {
        return reanchored(session, pendingPromptContext(hidden), *projection, surface,
                          decisions({"model.initialRequestReanchored"}));
    }
    hidden.draft = surface.draft;
    hidden.revisionId = surface.revisionId;
    hidden.prompt = projection->prompt;
    hidden.promptUserDraft = projection->promptUserDraft;
    hidden.surfaceProof = surface;
    hidden.placement = readyPlacement(surface);
    session.state = State::hiddenInitial(hidden);
    if (isDisplayReady(surface)) {
        if (std::optional<AutocompleteSessionUpdate> promoted =
                promote(surface, projection->prompt, projection->promptUserDraft)) {
            return *promoted;
        }
    }
    return keep(surface);
}

}  // namespace corvaline::AutocompleteSessionInitialRequests
