// Edits of the ghost text: typed characters consumed from the visible suggestion and the
// authorization ledger, the field catching up with a Tab acceptance, spaces the host dropped, and
// the answer a manual edit ends in.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using namespace sessionrules;

namespace {

using AutocompleteUTF8Text::isConcatenation;

using Session = AutocompleteSession;

// The visible text is matched character by character under canonical equivalence, as the user
// sees it; the number of bytes of the visible text matched, or none.
std::optional<std::size_t> visiblePrefixByteCount(std::string_view prefix, std::string_view visible) {
    // Typed ASCII (no CR, which joins a following LF) that the visible text repeats byte for byte,
    // followed there by ASCII or nothing, matches character by character: nothing can join the
    // last character. Other texts are segmented.
    if (prefix.size() <= visible.size() && text::isASCII(prefix) && prefix.find('\r') == std::string_view::npos &&
        visible.substr(0, prefix.size()) == prefix &&
        (prefix.size() == visible.size() || static_cast<unsigned char>(visible[prefix.size()]) < 0x80)) {
        return prefix.size();
    }
    const std::vector<std::string_view> prefixCharacters = text::graphemes(prefix);
    const std::vector<std::string_view> visibleCharacters = text::graphemes(visible);
    if (prefixCharacters.size() > visibleCharacters.size()) return std::nullopt;
    std::size_t bytes = 0;
    for (std::size_t index = 0; index < prefixCharacters.size(); ++index) {
        if (!text::canonicallyEquivalent(prefixCharacters[index], visibleCharacters[index])) return std::nullopt;
        bytes += visibleCharacters[index].size();
    }
    return bytes;
}

}  // namespace

bool sessionrules::consumeLocalVisiblePrefix(std::string_view text, ActiveSuggestion& active) {
    if (text.empty()) return true;
    if (!active.localVisibleSuggestionText) return false;
    const std::optional<std::size_t> matched = visiblePrefixByteCount(text, *active.localVisibleSuggestionText);
    if (!matched) return false;

    if (active.authorizationLedger.empty()) {
        const DisplayPlan* seed = nullptr;
        for (const std::optional<DisplayPlan>* slot :
             {&active.locallyAcceptableDisplayPlan, &active.latestDisplayPlan, &active.renderedDisplayPlan}) {
            if (*slot && (*slot)->suggestionText == *active.localVisibleSuggestionText) {
                seed = &**slot;
                break;
            }
        }
        if (!seed) return false;
        active.appendAuthorizedUnits(seed->acceptanceUnits, "localVisible", seed->displayID);
        std::string remaining = active.remainingAuthorizedText();
        active.setAuthorizedVisibleSuggestionText(remaining.empty() ? std::nullopt
                                                                    : std::optional<std::string>(std::move(remaining)));
    }
    if (!active.consumeAuthorizedPrefix(text)) return false;

    active.localVisibleSuggestionText->erase(0, *matched);
    return true;
}

}  // namespace corvaline

namespace corvaline {

namespace {

using Session = AutocompleteSession;
using Decision = AutocompleteSessionDecision;
using AutocompleteIdentifiers::same;

bool isReady(const SuggestionSurfaceState& proof) { return proof.canInject && proof.readyPlacement() != nullptr; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Finishing a manual edit.

Session::WaitingInitial Session::waitingOnSuggestionPrompt(const ActiveSuggestion& active) {
    const SuggestionSurfaceState& proof = active.surfaceProof;
    AutocompleteModelRequest request =
        makeModelRequest({.surfaceID = proof.surfaceID,
                          .revisionId = proof.revisionId,
                          .surroundingContextObservationRevision = active.surroundingContextObservationRevision,
                          .prompt = active.basePrompt.text(),
                          .promptUserDraft = active.basePrompt.userDraft(),
                          .promptCapacityFallback = active.promptCapacityFallback,
                          .generationPolicy = active.generationPolicy});
    // The waiting view of the suggestion, anchored on its surface proof, with nothing retained.
    WaitingInitial waiting = waitingInitialSnapshot(active, {.request = std::move(request),
                                                             .requestContext = {.promptPrefix = active.basePrompt.prefix(),
                                                                                .promptUserDraft = active.basePrompt.userDraft(),
                                                                                .surfaceDraft = proof.draft}});
    waiting.surfaceID = proof.surfaceID;
    waiting.revisionId = proof.revisionId;
    waiting.draft = proof.draft;
    waiting.inFlightProvenPrefix.reset();
    return waiting;
}

AutocompleteSessionUpdate Session::finishManualEdit(ActiveSuggestion&& active, std::string decisionName, std::string_view,
                                                    std::optional<RestorableConsumptionKind>,
                                                    std::optional<uint64_t> invalidatedModelRequestID) {
    if (active.exhaustedProgressivePrefixWithoutAnchor()) {
        // Nothing left to show or to continue from: ask again from the suggestion's own prompt.
        WaitingInitial waiting = waitingOnSuggestionPrompt(active);
        AutocompleteSessionUpdate update = AutocompleteSessionUpdate::make(
            {.display = AutocompleteDisplayUpdate::clear(),
             .modelRequest = waiting.request,
             .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::replaceActiveRequest,
             .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
             .surfaceProof = active.surfaceProof,
             .clearSurfaceID = active.surfaceID,
             .requiredReadScope = AutocompleteReadScope::surfaceOnly,
             .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
             .decisions = {Decision(std::move(decisionName)), Decision("model.initialRequest")}});
        state = State::waitingInitial(std::move(waiting));
        return update;
    }

    AutocompleteSuggestionFitOutcome fitted = fittedSuggestion(active);
    std::optional<AutocompleteModelRequest> topUp;
    if (active.chunk0.modelState.is<Chunk0ModelState::Completed>() && topUpPolicyEvaluation(active, fitted).shouldRequest) {
        topUp = ensureTopUp(active);
    }
    AutocompleteModelSchedulingPolicy scheduling = AutocompleteModelSchedulingPolicy::preserveActiveRequest;
    if (invalidatedModelRequestID) {
        scheduling = topUp ? AutocompleteModelSchedulingPolicy::replaceActiveRequest
                           : AutocompleteModelSchedulingPolicy::cancelActiveRequest;
    }
    // Room for the display's decision and a possible extension after this one.
    std::vector<Decision> decisions;
    decisions.reserve(3);
    decisions.emplace_back(std::move(decisionName));
    return finish(std::move(active), FinishArguments{.modelRequest = std::move(topUp),
                                                     .modelSchedulingPolicy = scheduling,
                                                     .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                                     .fittedOutcome = std::move(fitted),
                                                     .decisions = std::move(decisions)});
}

// ---------------------------------------------------------------------------------------------
// Text edits between two reads.

Session::InteractionUpdate Session::handleTextEditInteraction(const AutocompleteTextEdit& edit,
                                                             const std::optional<SuggestionSurfaceState>& surfaceProof) {
    const ActiveSuggestion* stored = state.as<ActiveSuggestion>();
    const std::optional<SuggestionSurfaceState> proof = acceptedSurfaceProof(surfaceProof, edit);
    if (!stored || !same(stored->surfaceID, edit.surfaceID) || stored->revisionId != edit.fromRevisionId ||
        stored->revisionId >= edit.toRevisionId || !proof) {
        state = State::idle();
        return {.wasHandled = false, .update = AutocompleteSessionUpdate::clearHard()};
    }
    ActiveSuggestion active = *stored;
    active.surfaceProof = *proof;
    active.placement = *proof->readyPlacement();
    return handleTextEdit(edit, active, false);
}

std::optional<SuggestionSurfaceState> sessionrules::acceptedSurfaceProof(const std::optional<SuggestionSurfaceState>& proof,
                                                                   const AutocompleteTextEdit& edit) {
    if (!proof || !same(proof->surfaceID, edit.surfaceID) || proof->revisionId != edit.toRevisionId ||
        proof->draft != edit.afterDraft || !isReady(*proof)) {
        return std::nullopt;
    }
    return proof;
}

Session::TextEditUpdate Session::handleTextEdit(const AutocompleteTextEdit& edit, ActiveSuggestion& active, bool) {
    // Typed and deleted ghost text is followed on the keystroke road, before the field is read;
    // between two reads only the field catching up with a Tab acceptance is taken.
    if (const auto* inserted = edit.kind.as<AutocompleteTextEditKind::Inserted>()) {
        const std::optional<AcknowledgedAcceptance> acknowledged =
            acknowledgePendingAcceptedInsertionPrefix(inserted->text, edit, active);
        if (acknowledged && acknowledged->manualSuffix.empty()) {
            active.displayID = takeDisplayID();
            return {.wasHandled = true,
                    .update = finish(std::move(active),
                                     FinishArguments{.cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                                     .decisions = {Decision("pendingAcceptance.acknowledged")}})};
        }
    }
    state = State::idle();
    return {.wasHandled = false, .update = AutocompleteSessionUpdate::clear()};
}

std::optional<Session::AcknowledgedAcceptance> sessionrules::acknowledgePendingAcceptedInsertionPrefix(
    std::string_view text, const AutocompleteTextEdit& edit, ActiveSuggestion& active) {
    if (text.empty() || active.pendingAcceptedText.empty() || active.lastProvenDraft != edit.beforeDraft ||
        edit.beforeDraft + std::string(text) != edit.afterDraft) {
        return std::nullopt;
    }
    std::optional<std::string> manualSuffix = AutocompleteUTF8Text::droppingPrefix(active.pendingAcceptedText, text);
    if (!manualSuffix) return std::nullopt;
    const std::string pending = active.pendingAcceptedText;
    if (!discardRestorableConsumedSuffix(pending, RestorableConsumptionKind::tabAcceptance, active)) return std::nullopt;
    active.restorableConsumedSegments.clear();
    active.manuallyConsumedText.clear();
    active.lastProvenDraft = edit.beforeDraft + pending;
    active.pendingAcceptedText.clear();
    active.revisionId = edit.toRevisionId;
    active.locallyAcceptableDisplayID.reset();
    active.locallyAcceptableDisplayPlan.reset();
    return AcknowledgedAcceptance{.pendingAcceptedText = pending, .manualSuffix = std::move(*manualSuffix)};
}

// ---------------------------------------------------------------------------------------------
// Typing into the ghost text.

bool Session::consumeManualInsertion(std::string_view text, const AutocompleteTextEdit& edit, ActiveSuggestion& active) {
    if (text.empty()) return false;
    if (!isConcatenation(edit.beforeDraft, active.lastProvenDraft, active.pendingAcceptedText) ||
        !isConcatenation(edit.afterDraft, edit.beforeDraft, text)) {
        return false;
    }
    if (!active.localVisibleSuggestionText || !visiblePrefixByteCount(text, *active.localVisibleSuggestionText)) {
        return false;
    }
    if (!AutocompleteUTF8Text::hasPrefix(text, active.chunk0.text + active.chunk1.text.value_or(""))) return false;
    if (!active.pendingAcceptedText.empty()) {
        // The field shows the accepted text now, or the typing could not follow it.
        const std::string pending = active.pendingAcceptedText;
        if (!discardRestorableConsumedSuffix(pending, RestorableConsumptionKind::tabAcceptance, active)) return false;
        active.lastProvenDraft = edit.beforeDraft;
        active.pendingAcceptedText.clear();
        active.manuallyConsumedText.clear();
        active.restorableConsumedSegments.clear();
    }
    // Neither consumption touches the prompt, so the typed text extends it in place.
    if (!consumeSuggestion(active, text, ModelChunkFactsSource::inheritedFromManualGhost, RestorableConsumptionKind::manualGhost) ||
        !consumeLocalVisiblePrefix(text, active)) {
        return false;
    }
    // The prompt's user draft is most often the field's draft itself, whose typed form is shared.
    const SharedText& userDraft = active.basePrompt.userDraft();
    active.basePrompt.setUserDraftJoined(isConcatenation(edit.afterDraft, userDraft, text) ? edit.afterDraft
                                                                                           : SharedText(userDraft + text));
    active.lastProvenDraft = edit.afterDraft;
    active.pendingAcceptedText.clear();
    active.manuallyConsumedText += text;
    active.revisionId = edit.toRevisionId;
    active.displayID = takeDisplayID();
    active.locallyAcceptableDisplayID = active.displayID;
    active.locallyAcceptableDisplayPlan.reset();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Spaces the host dropped from the end of the field.

std::optional<Session::InteractionUpdate> Session::handleBoundaryWhitespaceCollapsedSurfaceTextChange(
    const SuggestionSurfaceState& before, const SuggestionSurfaceState& after) {
    const ActiveSuggestion* stored = state.as<ActiveSuggestion>();
    if (!stored || !same(stored->surfaceID, before.surfaceID) || !same(before.surfaceID, after.surfaceID) ||
        before.revisionId >= after.revisionId || after.revisionId < stored->revisionId ||
        before.draft != stored->expectedDraft()) {
        return std::nullopt;
    }
    const bool nothingPending = stored->pendingAcceptedText.empty();
    const std::string manuallyConsumed = stored->manuallyConsumedText;
    const std::optional<SuggestionSurfaceState> proof = boundaryWhitespaceCollapsedSurfaceProof(
        after, stored->expectedDraft(), stored->surfaceProof, [nothingPending, manuallyConsumed](std::string_view suffix) {
            return nothingPending && AutocompleteUTF8Text::hasSuffix(suffix, manuallyConsumed);
        });
    if (!proof) return std::nullopt;

    ActiveSuggestion active = *stored;
    active.revisionId = proof->revisionId;
    if (const SuggestionPlacement* placement = proof->readyPlacement()) active.placement = *placement;
    active.surfaceProof = *proof;
    active.displaySuspendedUntilSurfaceProof = !isReady(*proof);
    return InteractionUpdate{
        .wasHandled = true,
        .update = finish(std::move(active),
                         FinishArguments{.cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                         .decisions = {Decision("surface.recheckedActive")}})};
}

}  // namespace corvaline
