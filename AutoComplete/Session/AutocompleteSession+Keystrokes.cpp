// Keystrokes reported before the field is read again: projecting them onto what the session holds,
// trusting or refusing the adapter's projected proof, and the ways a keystroke ends the work.

#include "AutoComplete/Session/AutocompleteSession.h"

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

namespace {

using Decision = AutocompleteSessionDecision;
using AutocompleteIdentifiers::same;
using Keystroke = SuggestionInteraction::Keystroke;
using Modifiers = SuggestionKeystrokeModifiers;

bool isShowable(const SuggestionSurfaceState& proof) { return proof.canInject && proof.readyPlacement() != nullptr; }

bool isProjectedFrom(const SuggestionSurfaceState& proof) {
    return proof.proofKind == SuggestionSurfaceProofKind::projected && proof.projectionBaseDraft &&
           AutocompleteUTF8Text::hasPrefix(*proof.projectionBaseDraft, proof.draft);
}

// A hard clear of the keystroke's field with one decision.
AutocompleteSessionUpdate keystrokeClear(std::string surfaceID, std::string decision) {
    AutocompleteSessionUpdate update = AutocompleteSessionUpdate::clearHard();
    update.clearSurfaceID = std::move(surfaceID);
    update.decisions = {Decision(std::move(decision))};
    return update;
}

// The display cleared and the request cancelled while the cache is kept and the field re-read
// around the caret only.
AutocompleteSessionUpdate keptCacheClear(std::optional<SuggestionSurfaceState> proof, std::string surfaceID,
                                         AutocompleteReadScope readScope, std::string decision) {
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
                                            .surfaceProof = std::move(proof),
                                            .clearSurfaceID = std::move(surfaceID),
                                            .requiredReadScope = readScope,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                            .decisions = {Decision(std::move(decision))}});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The keystroke road.

AutocompleteSessionUpdate Session::handleKeystroke(const Keystroke& keystroke,
                                                   const std::optional<SuggestionSurfaceState>& surfaceProof) {
    // Every keystroke is remembered, whatever follows, so the next read can be recognised as
    // lagging behind the typing.
    surfaceRefreshCoordinator.rememberTextMutation(
        keystroke.insertedText, keystroke.deletedCount, keystrokeMutationSurface(keystroke, surfaceProof),
        keystroke.projectedSurfaceProof ? &keystroke.projectedSurfaceProof->draft : nullptr);
    std::optional<SuggestionSurfaceState> current = currentSurfaceProof();
    if (!current) current = surfaceProof;

    if (keystroke.insertedText) {
        const std::optional<WritingPromptProjectionConstraints> constraints = promptProjectionConstraints(keystroke.surfaceID);
        if (constraints && trustedPromptProjectionRequiresFullContext(*keystroke.insertedText, *constraints)) {
            // A line break in a prompt that cannot span lines: the work for this field is given up
            // and the next read takes the full context.
            std::optional<SuggestionSurfaceState> proof;
            if (current) {
                if (const std::optional<AutocompleteTextEdit> edit =
                        projectedKeystrokeEdit(keystroke, current->revisionId, current->draft)) {
                    proof = validatedProjectedSurfaceProof(keystroke.projectedSurfaceProof, *current, *edit,
                                                           keystroke.projectedDisplayReadiness);
                }
            }
            state = State::idle();
            AutocompleteSessionUpdate update = keptCacheClear(std::move(proof), keystroke.surfaceID,
                                                              AutocompleteReadScope::fullContext,
                                                              "model.initialRequestReanchorRequired");
            return update;
        }
    }

    if (const WaitingInitial* waiting = state.as<WaitingInitial>(); waiting && same(waiting->surfaceID, keystroke.surfaceID)) {
        return handleWaitingInitialKeystroke(keystroke, *waiting);
    }
    if (const HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>();
        hidden && same(hidden->surfaceID, keystroke.surfaceID)) {
        const HiddenInitialCandidate candidate = *hidden;
        if (std::optional<AutocompleteSessionUpdate> update =
                handleProjectedInitialKeystroke(keystroke, candidate.revisionId, candidate.draft, candidate.surfaceProof)) {
            return std::move(*update);
        }
        return cancelUnprojectableInitialKeystroke(keystroke.surfaceID, keystroke.insertedText, keystroke.deletedCount);
    }
    if (ActiveSuggestion* active = state.as<ActiveSuggestion>(); active && same(active->surfaceID, keystroke.surfaceID)) {
        // Every road of the handler replaces the state, and none reads it before, so the
        // suggestion moves into the handler's working copy instead of being copied.
        return handleActiveKeystroke(keystroke, std::move(*active));
    }
    if (std::optional<AutocompleteSessionUpdate> update = idleKeystrokeCatchUp(keystroke, current)) return std::move(*update);
    state = State::idle();
    return AutocompleteSessionUpdate::clearHard();
}

std::optional<SuggestionSurfaceState> Session::keystrokeMutationSurface(
    const Keystroke& keystroke, const std::optional<SuggestionSurfaceState>& surfaceProof) const {
    // A key typed into another field must not make later reads of this one look lagging.
    if (std::optional<SuggestionSurfaceState> current = currentSurfaceProof()) {
        if (same(current->surfaceID, keystroke.surfaceID)) return current;
    }
    if (surfaceProof && same(surfaceProof->surfaceID, keystroke.surfaceID)) return surfaceProof;
    return std::nullopt;
}

std::optional<WritingPromptProjectionConstraints> Session::promptProjectionConstraints(std::string_view surfaceID) const {
    return std::visit(
        [&](const auto& record) -> std::optional<WritingPromptProjectionConstraints> {
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, State::Idle>) {
                return std::nullopt;
            } else {
                if (!same(record.surfaceID, surfaceID)) return std::nullopt;
                return record.promptProjectionConstraints;
            }
        },
        state.value);
}

bool sessionrules::trustedPromptProjectionRequiresFullContext(std::string_view insertedText,
                                                              const WritingPromptProjectionConstraints& constraints) {
    if (!constraints.invalidatesOnNewline) return false;
    for (const std::string_view character : text::graphemes(insertedText)) {
        const std::vector<char32_t> scalars = text::scalars(character);
        if (!scalars.empty() && text::isNewline(scalars.front())) return true;
    }
    return false;
}

AutocompleteSessionUpdate Session::handleWaitingInitialKeystroke(const Keystroke& keystroke, const WaitingInitial& waiting) {
    const SuggestionSurfaceState& waitingProof = waiting.surfaceProof;
    std::optional<SuggestionSurfaceState> proof;
    std::optional<AutocompleteTextEdit> edit;
    if (same(waitingProof.surfaceID, keystroke.surfaceID)) edit = projectedKeystrokeEdit(keystroke, waiting.revisionId, waiting.draft);
    if (edit) proof = validatedProjectedSurfaceProof(keystroke.projectedSurfaceProof, waitingProof, *edit, keystroke.projectedDisplayReadiness);
    if (!proof) {
        if (keystroke.unsupportedProjectionBehavior == SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface) {
            return unsupportedProjectionReset(keystroke.surfaceID);
        }
        return cancelUnprojectableInitialKeystroke(keystroke.surfaceID, keystroke.insertedText, keystroke.deletedCount);
    }
    if (edit->kind.is<AutocompleteTextEditKind::DeletedBackward>()) {
        return clearAfterDeleteCatchUp(keystroke.surfaceID, *proof, "waitingInitialDeletion");
    }
    return updateSurface(*proof, keystroke.insertedText);
}

AutocompleteSessionUpdate Session::handleActiveKeystroke(const Keystroke& keystroke, ActiveSuggestion active) {
    if (!same(active.surfaceProof.surfaceID, keystroke.surfaceID) || active.revisionId != keystroke.fromRevisionId ||
        keystroke.toRevisionId <= keystroke.fromRevisionId) {
        state = State::idle();
        return AutocompleteSessionUpdate::clearHard();
    }
    const std::optional<AutocompleteTextEdit> edit = projectedKeystrokeEdit(keystroke, keystroke.fromRevisionId, active.expectedDraft());
    if (!edit) {
        if (keystroke.unsupportedProjectionBehavior == SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface) {
            return unsupportedProjectionReset(keystroke.surfaceID);
        }
        state = State::idle();
        return AutocompleteSessionUpdate::clearHard();
    }
    const std::optional<SuggestionSurfaceState> proof =
        validatedProjectedSurfaceProof(keystroke.projectedSurfaceProof, active.surfaceProof, *edit, keystroke.projectedDisplayReadiness);
    if (!proof) {
        state = State::idle();
        return keptCacheClear(std::nullopt, keystroke.surfaceID, AutocompleteReadScope::surfaceOnly,
                              "surface.projectedProofRejected");
    }

    if (const auto* inserted = edit->kind.as<AutocompleteTextEditKind::Inserted>()) {
        if (!active.localVisibleSuggestionText) {
            if (std::optional<AutocompleteSessionUpdate> update =
                    startProjectedInitialRequestAfterInvisibleSuggestionTyping(inserted->text, *edit, active, proof)) {
                return std::move(*update);
            }
        }
        if (!consumeManualInsertion(inserted->text, *edit, active)) {
            state = State::idle();
            return keptCacheClear(proof, keystroke.surfaceID, AutocompleteReadScope::surfaceOnly, "surface.typedInsertionCleared");
        }
        applyProjectedSurfaceProof(*proof, active);
        return finishManualEdit(std::move(active), "manualGhost.inserted", inserted->text, std::nullopt, std::nullopt);
    }
    if (const auto* deleted = edit->kind.as<AutocompleteTextEditKind::DeletedBackward>()) {
        const std::optional<RestorationOutcome> restored = restoreDeletedBackwardText(deleted->text, *edit, active);
        if (!restored) return clearAfterDeleteCatchUp(keystroke.surfaceID, *proof, "activeDeletion");
        applyProjectedSurfaceProof(*proof, active);
        return finishManualEdit(std::move(active), "manualGhost.restored", deleted->text, restored->source,
                                restored->invalidatedModelRequestID);
    }
    state = State::idle();
    return AutocompleteSessionUpdate::clearHard();
}

// ---------------------------------------------------------------------------------------------
// Projection rules.

std::optional<AutocompleteTextEdit> sessionrules::projectedKeystrokeEdit(const Keystroke& keystroke, uint64_t currentRevisionId,
                                                                         const SharedText& beforeDraft) {
    if (keystroke.fromRevisionId != currentRevisionId || keystroke.fromRevisionId >= keystroke.toRevisionId) {
        return std::nullopt;
    }
    AutocompleteTextEdit edit{.surfaceID = keystroke.surfaceID,
                              .fromRevisionId = keystroke.fromRevisionId,
                              .toRevisionId = keystroke.toRevisionId,
                              .beforeDraft = beforeDraft,
                              .afterDraft = {},
                              .kind = AutocompleteTextEditKind::unknown()};
    static constexpr Modifiers typingModifiers =
        Modifiers::of({Modifiers::shift, Modifiers::option, Modifiers::capsLock, Modifiers::numericPad});
    if (keystroke.insertedText) {
        if (keystroke.insertedText->empty() || keystroke.deletedCount != 0 || !keystroke.modifiers.isSubset(typingModifiers)) {
            return std::nullopt;
        }
        // The adapter's projection usually holds the typed draft already; it is shared when it does.
        const SuggestionSurfaceState* projected = keystroke.projectedSurfaceProof ? &*keystroke.projectedSurfaceProof : nullptr;
        if (projected && AutocompleteUTF8Text::isConcatenation(projected->draft, beforeDraft, *keystroke.insertedText)) {
            edit.afterDraft = projected->draft;
        } else {
            edit.afterDraft = beforeDraft + *keystroke.insertedText;
        }
        edit.kind = AutocompleteTextEditKind::inserted(*keystroke.insertedText);
        return edit;
    }
    if (keystroke.deletedCount <= 0 || !keystroke.modifiers.isSubset(Modifiers::capsLock)) return std::nullopt;
    const std::optional<std::string_view> deleted =
        text::lastGraphemes(beforeDraft, static_cast<std::size_t>(keystroke.deletedCount));
    if (!deleted) return std::nullopt;
    const std::size_t cut = beforeDraft.size() - deleted->size();
    edit.afterDraft = SharedText(beforeDraft.view().substr(0, cut));
    edit.kind = AutocompleteTextEditKind::deletedBackward(std::string(beforeDraft.view().substr(cut)));
    return edit;
}

std::optional<SuggestionSurfaceState> sessionrules::validatedProjectedSurfaceProof(
    const std::optional<SuggestionSurfaceState>& proof, const SuggestionSurfaceState& current, const AutocompleteTextEdit& edit,
    SuggestionKeystrokeProjectionDisplayReadiness displayReadiness) {
    if (!proof || !same(proof->surfaceID, current.surfaceID) || proof->revisionId != edit.toRevisionId ||
        proof->draft != edit.afterDraft || !isProjectedFrom(*proof)) {
        return std::nullopt;
    }
    if (edit.kind.is<AutocompleteTextEditKind::Inserted>()) {
        if (!AutocompleteUTF8Text::hasPrefix(current.draft, proof->draft)) return std::nullopt;
    } else if (edit.kind.is<AutocompleteTextEditKind::DeletedBackward>()) {
        if (!AutocompleteUTF8Text::hasPrefix(proof->draft, current.draft)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (displayReadiness == SuggestionKeystrokeProjectionDisplayReadiness::suspendUntilLiveProof &&
        (proof->readyPlacement() || proof->canInject)) {
        return std::nullopt;
    }
    return proof;
}

void sessionrules::applyProjectedSurfaceProof(const SuggestionSurfaceState& proof, ActiveSuggestion& active) {
    if (const SuggestionPlacement* placement = proof.readyPlacement()) active.placement = *placement;
    active.surfaceProof = proof;
    active.displaySuspendedUntilSurfaceProof = !isShowable(proof);
}

bool sessionrules::applyPostAcceptanceSurfaceProof(const SuggestionSurfaceState& proof, ActiveSuggestion& active) {
    if (!same(proof.surfaceID, active.surfaceID) || proof.revisionId < active.revisionId) return false;
    if (!active.isExpectedDraft(proof.draft) || !isProjectedFrom(proof)) return false;
    active.revisionId = proof.revisionId;
    active.surfaceProof = proof;
    if (const SuggestionPlacement* placement = proof.readyPlacement()) active.placement = *placement;
    active.displaySuspendedUntilSurfaceProof = !isShowable(proof);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Outcomes that are not edits of visible ghost text.

std::optional<AutocompleteSessionUpdate> Session::handleProjectedInitialKeystroke(const Keystroke& keystroke,
                                                                                  uint64_t currentRevisionId,
                                                                                  std::string_view beforeDraft,
                                                                                  const SuggestionSurfaceState& currentSurfaceProof) {
    const auto unprojectable = [&]() -> std::optional<AutocompleteSessionUpdate> {
        if (keystroke.unsupportedProjectionBehavior == SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface) {
            return unsupportedProjectionReset(keystroke.surfaceID);
        }
        return std::nullopt;
    };
    if (!same(currentSurfaceProof.surfaceID, keystroke.surfaceID)) return unprojectable();
    const std::optional<AutocompleteTextEdit> edit = projectedKeystrokeEdit(keystroke, currentRevisionId, beforeDraft);
    if (!edit) return unprojectable();
    const std::optional<SuggestionSurfaceState> proof = validatedProjectedSurfaceProof(
        keystroke.projectedSurfaceProof, currentSurfaceProof, *edit, keystroke.projectedDisplayReadiness);
    if (!proof) return unprojectable();
    if (edit->kind.is<AutocompleteTextEditKind::DeletedBackward>()) {
        return clearAfterDeleteCatchUp(keystroke.surfaceID, *proof, "hiddenInitialDeletion");
    }
    return updateSurface(*proof, keystroke.insertedText);
}

AutocompleteSessionUpdate Session::unsupportedProjectionReset(const std::string& surfaceID) {
    surfaceRefreshCoordinator.resetPendingState();
    state = State::idle();
    return keystrokeClear(surfaceID, "session.unsupportedKeystrokeProjection");
}

AutocompleteSessionUpdate Session::cancelUnprojectableInitialKeystroke(const std::string& surfaceID,
                                                                       const std::optional<std::string>&, int64_t) {
    surfaceRefreshCoordinator.forgetDisplaySettlement();
    state = State::idle();
    return keystrokeClear(surfaceID, "model.initialRequestCancelled");
}

AutocompleteSessionUpdate Session::clearAfterDeleteCatchUp(const std::string& surfaceID, const SuggestionSurfaceState& surfaceProof,
                                                           std::string_view) {
    surfaceRefreshCoordinator.forgetDisplaySettlement();
    state = State::idle();
    AutocompleteSessionUpdate update = keystrokeClear(surfaceID, "model.initialRequestSuppressed");
    update.surfaceProof = surfaceProof;
    update.requiredReadScope = AutocompleteReadScope::surfaceOnly;
    return update;
}

std::optional<AutocompleteSessionUpdate> Session::idleKeystrokeCatchUp(const Keystroke& keystroke,
                                                                       const std::optional<SuggestionSurfaceState>& surfaceProof) {
    if (!surfaceProof || !same(surfaceProof->surfaceID, keystroke.surfaceID)) return std::nullopt;
    const std::optional<AutocompleteTextEdit> edit = projectedKeystrokeEdit(keystroke, surfaceProof->revisionId, surfaceProof->draft);
    if (!edit) return std::nullopt;
    const std::optional<SuggestionSurfaceState> proof = validatedProjectedSurfaceProof(
        keystroke.projectedSurfaceProof, *surfaceProof, *edit, keystroke.projectedDisplayReadiness);
    if (!proof) return std::nullopt;
    if (edit->kind.is<AutocompleteTextEditKind::DeletedBackward>()) {
        return clearAfterDeleteCatchUp(keystroke.surfaceID, *proof, "idleDeletion");
    }
    state = State::idle();
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::unchanged(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::preserveActiveRequest,
                                            .cancellationCachePolicy = AutocompleteCancellationCachePolicy::invalidateCache,
                                            .surfaceProof = proof,
                                            .requiredReadScope = AutocompleteReadScope::surfaceOnly,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unchanged(),
                                            .routingOutcome = AutocompleteSessionRoutingOutcome::projectedIdleKeystroke,
                                            .decisions = {Decision("surface.idleKeystrokeProjected")}});
}

std::optional<AutocompleteSessionUpdate> Session::startProjectedInitialRequestAfterInvisibleSuggestionTyping(
    std::string_view insertedText, const AutocompleteTextEdit& edit, const ActiveSuggestion& active,
    const std::optional<SuggestionSurfaceState>& surfaceProof) {
    if (insertedText.empty() || active.localVisibleSuggestionText) return std::nullopt;
    if (edit.beforeDraft != active.expectedDraft() || edit.afterDraft != edit.beforeDraft + std::string(insertedText)) {
        return std::nullopt;
    }
    if (!active.basePrompt.isJoined() ||
        !AutocompleteUTF8Text::hasSuffix(active.pendingAcceptedText, active.basePrompt.userDraft())) {
        return std::nullopt;
    }
    if (!surfaceProof || surfaceProof->proofKind != SuggestionSurfaceProofKind::projected ||
        !same(surfaceProof->surfaceID, edit.surfaceID) || surfaceProof->revisionId != edit.toRevisionId ||
        surfaceProof->draft != edit.afterDraft) {
        return std::nullopt;
    }
    // The prompt's user draft must be the tail of the field's draft.
    if (edit.beforeDraft.empty() != active.basePrompt.userDraft().empty() ||
        !AutocompleteUTF8Text::hasSuffix(active.basePrompt.userDraft(), edit.beforeDraft)) {
        return std::nullopt;
    }
    const std::optional<WritingPromptProjection> projection = active.promptProjectionConstraints.projectPrompt(
        active.basePrompt.prefix(), active.basePrompt.userDraft() + std::string(insertedText), insertedText);
    if (!projection || projection->prompt != active.basePrompt.prefix() + projection->promptUserDraft) return std::nullopt;

    const bool requestInFlight = active.chunk0.modelState.is<Chunk0ModelState::InFlightInitial>() ||
                                 active.chunk0.modelState.is<Chunk0ModelState::InFlightTopUp>() ||
                                 active.chunk1.modelState.is<Chunk1ModelState::InFlightTopUp>();
    const SuggestionSurfaceState& proof = *surfaceProof;
    AutocompleteModelRequest request =
        makeModelRequest({.surfaceID = proof.surfaceID,
                          .revisionId = proof.revisionId,
                          .surroundingContextObservationRevision = active.surroundingContextObservationRevision,
                          .prompt = projection->prompt,
                          .promptUserDraft = projection->promptUserDraft,
                          .promptCapacityFallback = active.promptCapacityFallback,
                          .generationPolicy = active.generationPolicy});
    const SuggestionPlacement* placement = proof.readyPlacement();
    state = State::waitingInitial(WaitingInitial{
        .surfaceID = proof.surfaceID,
        .revisionId = proof.revisionId,
        .draft = proof.draft,
        .prompt = projection->prompt,
        .promptUserDraft = projection->promptUserDraft,
        .promptCapacityFallback = active.promptCapacityFallback,
        .promptProjectionConstraints = active.promptProjectionConstraints,
        .generationPolicy = active.generationPolicy,
        .placement = placement ? std::optional<SuggestionPlacement>(*placement) : std::nullopt,
        .surfaceProof = proof,
        .displaySuspendedUntilSurfaceProof = !isShowable(proof),
        .isSilent = false,
        .request = request,
        .requestContext = {.promptPrefix = active.basePrompt.prefix(),
                           .promptUserDraft = projection->promptUserDraft,
                           .promptContextFrameID = active.promptContextFrameID,
                           .surroundingContextObservationRevision = active.surroundingContextObservationRevision,
                           .surfaceDraft = proof.draft},
        .inFlightProvenPrefix = std::nullopt});
    return AutocompleteSessionUpdate::make(
        {.display = AutocompleteDisplayUpdate::clear(),
         .modelRequest = std::move(request),
         .modelSchedulingPolicy = requestInFlight ? AutocompleteModelSchedulingPolicy::replaceActiveRequest
                                                  : AutocompleteModelSchedulingPolicy::preserveActiveRequest,
         .cancellationCachePolicy = AutocompleteCancellationCachePolicy::preserveCache,
         .surfaceProof = proof,
         .requiredReadScope = AutocompleteReadScope::surfaceOnly,
         .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
         .decisions = {Decision("model.initialRequestProjected")}});
}

// Edits of the ghost text: typed characters consumed from the visible suggestion and the
// authorization ledger, the field catching up with a Tab acceptance, spaces the host dropped, and
// the answer a manual edit ends in.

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
