// Routed keystrokes: typed text is projected onto the visible suggestion at once and followed by
// one re-read of the field; other keys dismiss, accept (a captured Tab), ask for a surface-proof
// refresh, or are held while a pretyping boundary of their process is in force.

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteEngine.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

namespace corvaline {

Async<void> NativeAppRuntimeAdapter::handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                                            std::string targetBundleId) {
    // The app's hook starts as the key is handed on; the runtime's handling waits for its answer.
    Async<RuntimeAppKeyPlan> plan = app_->willHandleKey(*this, event, targetBundleId);
    return handlePlannedKey(app_, std::move(plan), std::move(event), std::move(suggestionOpportunity),
                            std::move(targetBundleId));
}

// `app` is held by the coroutine's frame: the app lives until its key is handled.
Async<void> NativeAppRuntimeAdapter::handlePlannedKey([[maybe_unused]] std::shared_ptr<RuntimeApp> app,
                                                      Async<RuntimeAppKeyPlan> planned,
                                                      KeystrokeEvent event,
                                                      std::optional<SuggestionOpportunity> suggestionOpportunity,
                                                      std::string targetBundleId) {
    RuntimeAppKeyPlan plan = co_await std::move(planned);
    if (!plan.runtimeHandles) co_return;
    co_await handleKeystroke(std::move(event), std::move(suggestionOpportunity), std::move(targetBundleId));
    if (plan.aftermath) co_await plan.aftermath->run(*this);
}

Async<void> NativeAppRuntimeAdapter::handleKeystroke(KeystrokeEvent event,
                                                     std::optional<SuggestionOpportunity> suggestionOpportunity,
                                                     std::string targetBundleId) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const uint64_t generation = lifecycle_.generation();
    if (targetBundleId != appBundleId_) {
        record(".ignored");
        co_await performReset(std::nullopt, "eventTargetNotHandled:" + targetBundleId, false);
        co_return;
    }
    const std::optional<int32_t> target = event.targetProcessIdentifier ? event.targetProcessIdentifier : activeProcessIdentifier_;
    if (!target) {
        record(".ignored");
        co_await performReset(std::nullopt, "eventMissingProcessIdentifier", false);
        co_return;
    }
    const int32_t processIdentifier = *target;
    const bool isTextMutation = event.isGenericHostTextMutation();

    if (!app_->hostObservationIsCurrent(processIdentifier)) {
        if (!isTextMutation || !app_->hostObservationCanAdvanceAfterTextMutation(processIdentifier)) {
            // The adapter's view of the host is stale: nothing on screen may be accepted.
            cancelPendingRefresh();
            clearVisibleAcceptance();
            co_await clearPhysicalSuggestionDisplay();
            autocompleteCoordinator()->resumePendingWritingProjectionLeaseRevalidationIfNeeded(processIdentifier);
            record(".ignored");
            co_return;
        }
        record(".hostObservationAdvancedAfterTextMutation");
    }

    updateEngineDiagnosticAppBundleId();
    setActiveProcessIdentifier(processIdentifier);
    prepareHostAccessibilityBridgeIfNeeded(processIdentifier, "keystroke");
    record(".receive");

    if (isTextMutation && hasBoundaryFor(processIdentifier)) {
        PretypingWritingContextBoundary& boundary = *pretypingWritingContextBoundary_;
        boundary.mutationGeneration = nextGeneration(boundary.mutationGeneration);
        clearVisibleAcceptance();
        recordBoundary(".pretypingWritingContextBoundaryHeld");
        if (boundary.phase == PretypingWritingContextBoundaryPhase::resolvingFullContext) {
            abandonPretypingWritingContextTransition(boundary.identifier, "textMutationDuringAuthoritativeContextRead", true);
        }
        co_return;
    }

    if (const std::optional<RuntimeSurfaceProofRefreshReason> reason = RuntimeSurfaceProofRefreshTrigger::reason(event)) {
        if (!hasBoundaryFor(processIdentifier)) {
            RuntimeSurfaceProofRefresh refresh(*reason, RuntimeSurfaceProofRefreshOrigin::independent(), targetBundleId,
                                               processIdentifier, false, false, std::nullopt, std::nullopt, std::nullopt);
            co_await performSurfaceProofRefresh(std::move(refresh));
            co_return;
        }
        recordBoundary(".pretypingWritingContextRefreshHeld");
        if (pretypingWritingContextBoundary_->phase == PretypingWritingContextBoundaryPhase::resolvingFullContext) {
            abandonPretypingWritingContextTransition(pretypingWritingContextBoundary_->identifier,
                                                     "placementRefreshDuringAuthoritativeContextRead:" + std::string(name(*reason)),
                                                     true);
        }
        co_return;
    }

    if (isTextMutation) {
        co_await handleTextMutation(std::move(event), std::move(suggestionOpportunity), processIdentifier, generation);
        co_return;
    }

    const bool navigation = event.type.is<KeystrokeType::Navigation>();
    const bool escape = event.type.is<KeystrokeType::Escape>();
    if (hasBoundaryFor(processIdentifier)) {
        const PretypingWritingContextBoundary boundary = *pretypingWritingContextBoundary_;
        if (navigation) {
            recordBoundary(".pretypingWritingContextNavigationHeld");
            if (boundary.phase != PretypingWritingContextBoundaryPhase::invalidating) {
                abandonPretypingWritingContextTransition(boundary.identifier, "navigationDuringAuthoritativeContextRead", true);
            }
        } else if (escape) {
            abandonPretypingWritingContextTransition(boundary.identifier, "escapeDuringPretypingWritingContextBoundary", true);
        } else if (event.type.is<KeystrokeType::Tab>()) {
            tabCaptureGate_->clearBufferedPlainTabRepeats();
            clearVisibleAcceptance();
            recordBoundary(".pretypingWritingContextTabHeld");
        }
        co_return;
    }
    if (navigation || escape) {
        cancelPendingRefresh();
        co_await dismissSurface("dismissalKey:" + keystrokeTypeDescription(event.type));
        co_return;
    }
    if (event.type.is<KeystrokeType::Tab>()) {
        co_await handleCapturedTab(std::move(event), processIdentifier, generation);
    }
    // Shortcuts, Control and Command variants and modifier keys change nothing here.
}

bool NativeAppRuntimeAdapter::shouldAcquireInitialSurface(const NativeAppTextMutation& mutation,
                                                          const KeystrokeEvent& event,
                                                          const std::optional<SuggestionSurfaceState>& previousSurface) {
    if (previousSurface) return true;
    return event.type.is<KeystrokeType::Enter>() || mutation.kind == "insertedText" || mutation.kind == "deleteBackward";
}

Async<void> NativeAppRuntimeAdapter::handleTextMutation(KeystrokeEvent event,
                                                        std::optional<SuggestionOpportunity> suggestionOpportunity,
                                                        int32_t processIdentifier, uint64_t generation) {
    const std::optional<SuggestionSurfaceState> previous = engine_->currentSurfaceProof();
    const NativeAppTextMutation mutation = textMutation(event);
    using Unavailable = NativeAppTextMutationProjectionResolution;

    const bool endsSuggestion = mutation.kind == "unsupportedTextMutation" && app_->unsupportedTextMutationBoundary(event);
    if (endsSuggestion || !shouldAcquireInitialSurface(mutation, event, previous)) {
        resolveTextMutationProjection(Unavailable::unavailable(processIdentifier));
        recordUnsupportedTextMutationIfNeeded(mutation);
        cancelPendingRefresh();
        clearVisibleAcceptance();
        std::optional<std::string> surfaceID;
        std::string reason = "initialUnsupportedTextMutation";
        if (endsSuggestion) {
            surfaceID = previous ? std::optional<std::string>(previous->surfaceID) : std::nullopt;
            reason = "unsupportedTextMutationBoundary:" + keystrokeTypeDescription(event.type);
        }
        co_await engine_->handleSurfaceProofUnavailable(std::move(surfaceID), std::move(reason), true, std::nullopt, false);
        co_return;
    }

    if (suggestionOpportunity) engine_->noteSuggestionOpportunity(std::move(*suggestionOpportunity));

    if (!previous) {
        // The refresh below acquires the first surface.
        resolveTextMutationProjection(Unavailable::unavailable(processIdentifier));
        recordUnsupportedTextMutationIfNeeded(mutation);
    } else {
        const uint64_t revision = takeNextRevisionId();
        const SuggestionKeystrokeProjectionDisplayReadiness readiness = app_->projectedDisplayReadiness(event);
        std::optional<SuggestionSurfaceState> projected = SurfaceAdapterSuggestionSurfaceProjector::projectKeystroke(
            *previous, revision, mutation.insertedText, mutation.deletedCount, readiness);
        const SuggestionKeystrokeUnsupportedProjectionBehavior behavior = app_->unsupportedProjectionBehavior(event);
        const SuggestionKeystrokeModifiers modifiers = suggestionKeystrokeModifiers(event.modifiers);
        // The keystroke with the field as projected afterwards; the projection is absent when none
        // could be made, and the session is told so.
        SuggestionInteraction keystroke = SuggestionInteraction::keystroke(SuggestionInteraction::Keystroke{
            .surfaceID = previous->surfaceID,
            .fromRevisionId = previous->revisionId,
            .toRevisionId = revision,
            .insertedText = mutation.insertedText,
            .deletedCount = mutation.deletedCount,
            .capturedUptimeNanoseconds = event.capturedUptimeNanoseconds,
            .modifiers = modifiers,
            .projectedSurfaceProof = std::move(projected),
            .projectedDisplayReadiness = readiness,
            .unsupportedProjectionBehavior = behavior,
        });
        const std::optional<SuggestionSurfaceState> committed =
            co_await engine_->handleSurfaceInteraction(std::move(keystroke), previous);
        if (!lifecycleIsCurrent(generation, processIdentifier)) {
            resolveTextMutationProjection(Unavailable::unavailable(processIdentifier));
            record(".continuationDiscarded");
            co_return;
        }
        const bool changesText = (mutation.insertedText && !mutation.insertedText->empty()) || mutation.deletedCount > 0;
        if (changesText && committed && committed->proofKind == SuggestionSurfaceProofKind::projected &&
            committed->surfaceID == previous->surfaceID && committed->revisionId == revision) {
            resolveTextMutationProjection(NativeAppTextMutationProjectionResolution::committed(processIdentifier, *previous, *committed));
        } else {
            resolveTextMutationProjection(Unavailable::unavailable(processIdentifier));
        }
        recordUnsupportedTextMutationIfNeeded(mutation);
    }

    cancelPendingRefreshBeforeTextMutation(previous);
    autocompleteCoordinator()->scheduleRefresh({.processIdentifier = processIdentifier,
                                                .reason = "textMutation",
                                                .purpose = RuntimeAutocompleteRefreshPurpose::textMutation(),
                                                .timing = AutocompleteSurfaceRefreshRetryTiming::normal});
}

Async<void> NativeAppRuntimeAdapter::handleCapturedTab(KeystrokeEvent event, int32_t processIdentifier,
                                                       uint64_t generation) {
    const std::optional<RuntimeCapturedTabAcceptance> captured =
        tabCaptureGate_->takeCapturedTabAcceptance(event, runtimeAdapterID_);
    if (!captured) {
        tabCaptureGate_->clearBufferedPlainTabRepeats();
        co_await performReset(currentSurfaceID(), "tabWithoutCapturedAcceptance", false);
        co_return;
    }
    if (!event.isAutorepeat) {
        cancelPendingRefresh();
        co_await acceptTab(processIdentifier, captured->acceptanceEpoch, captured->acceptanceToken, generation);
        co_return;
    }
    // An auto-repeated Tab never accepts: the capture goes back with its token retained.
    tabCaptureGate_->clearBufferedPlainTabRepeats();
    co_await finishCapturedTabAcceptanceAndReconcileDisplay(captured->acceptanceEpoch, captured->acceptanceToken,
                                                            captured->acceptanceToken, processIdentifier, generation);
}

Async<void> NativeAppRuntimeAdapter::dismissSurface(std::string reason) {
    const std::optional<SuggestionSurfaceState> current = engine_->currentSurfaceProof();
    if (!current) {
        co_await performReset(std::nullopt, std::move(reason), false);
        co_return;
    }
    record(".dismiss");
    SuggestionInteraction dismissal = SuggestionInteraction::dismiss(current->surfaceID, current->revisionId);
    co_await engine_->handleSurfaceInteraction(std::move(dismissal), *current);
}

}  // namespace corvaline
