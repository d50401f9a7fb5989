// Accepting a suggestion in Safari: settle the previous paste, bring the unproven-paste barrier up
// to date, prove the live surface (renewing once), then lease the pasteboard, journal the text and
// paste inside both capture fences, and hand the paste to its proof task. From the final checks to
// the posted paste nothing suspends, so no other acceptance can slip in between.

#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariOutputExecutor.h"

#include "Apps/GoogleDocs/Proofs/GoogleDocsInjectionProofResolver.h"
#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Generation.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace corvaline {

namespace {

using Result = SuggestionInjectionResult;

bool isSettled(const HostTextMutationCaptureFence::Snapshot& snapshot) {
    const auto& captured = snapshot.capturedGeneration;
    if (!captured && !snapshot.hostDeliveryGeneration && !snapshot.runtimeResolutionGeneration) return true;
    return captured && snapshot.hostDeliveryGeneration == captured && snapshot.runtimeResolutionGeneration == captured;
}

// Lets the rest of the main executor's ready work run once.
Async<void> yieldOnce() { co_await sleepFor(std::chrono::nanoseconds(0)); }

}  // namespace

Async<SuggestionInjectionResult> GoogleDocsSafariOutputExecutor::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof, std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    std::function<bool()> shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    // Other main-thread work runs while this call is suspended; the executor stays for all of it.
    const auto self = shared_from_this();
    const std::string& text = injection.textToInject();
    const std::string& surfaceID = surfaceProof.surfaceID;

    if (text.empty()) co_return Result::notAttempted("emptyText");
    if (!sameSuggestionString(injection.surfaceID(), surfaceID)) co_return Result::notAttempted("injectionSurfaceMismatch");
    if (!sameSuggestionString(renderedSurfaceProof.surfaceID, surfaceID)) {
        co_return Result::notAttempted("renderedSurfaceMismatch");
    }
    if (!surfaceProof.canInject || !renderedSurfaceProof.canInject) co_return Result::notAttempted("surfaceCannotInject");
    if (!surfaceProof.placement() || !renderedSurfaceProof.placement()) co_return Result::notAttempted("placementMissing");

    const auto wanted = [&] { return shouldContinue && shouldContinue(); };
    const auto cancelCheck = [&] { return wanted() && postAuthorization && postAuthorization->canDispatchKeyboardEvent(); };
    const auto barrierFromSettlement = [&](std::string reason) {
        if (unprovenPasteBarrier_) return;
        unprovenPasteBarrier_ = GoogleDocsSafariUnprovenPasteBarrier{.surfaceID = surfaceID,
                                                                     .postedRevisionId = surfaceProof.revisionId,
                                                                     .expectedDraftAfterPaste = surfaceProof.draft,
                                                                     .reason = std::move(reason)};
    };

    // Settling the previous paste.
    if (activePasteTransactionID_) {
        if (!cancelCheck()) co_return Result::notAttempted("cancelledBeforePasteSettlement");
        const auto found = postPasteProofTasks_.find(*activePasteTransactionID_);
        if (found != postPasteProofTasks_.end()) {
            const auto previous = found->second.task;
            const auto outcome = co_await previous.value();
            if (!cancelCheck()) co_return Result::notAttempted("cancelledDuringPasteSettlement");
            if (activePasteTransactionID_) co_return Result::notAttempted("pasteTransactionStillActiveAfterSettlement");
            if (const auto* unproven = outcome.as<GoogleDocsSafariPostPasteProofOutcome::HostConsumptionUnproven>()) {
                barrierFromSettlement(unproven->reason);
            }
        } else {
            // A transaction without a task to ask: wait a bounded while for it to clear.
            const auto maxPolls = proofConfiguration_.maxPollCount();
            const int64_t budget = std::max(maxPolls == std::numeric_limits<int64_t>::max() ? maxPolls : maxPolls + 1,
                                            proofConfiguration_.settlePollCount());
            for (int64_t polls = 0; polls < budget && activePasteTransactionID_; ++polls) {
                if (!cancelCheck()) co_return Result::notAttempted("cancelledDuringPasteSettlement");
                co_await sleepForPollInterval();
                co_await yieldOnce();
            }
            if (!cancelCheck()) co_return Result::notAttempted("cancelledDuringPasteSettlement");
            if (activePasteTransactionID_) co_return Result::notAttempted("pasteTransactionStillActiveAfterSettlement");
            barrierFromSettlement("pasteProofTaskOutcomeUnavailable");
        }
    }

    // Bringing the barrier up to date.
    if (unprovenPasteBarrier_ && sameSuggestionString(unprovenPasteBarrier_->surfaceID, surfaceID)) {
        auto& barrier = *unprovenPasteBarrier_;
        const bool draftMoved = !SuggestionTextBytes::equals(surfaceProof.draft, barrier.expectedDraftAfterPaste);
        if (surfaceProof.proofKind == SuggestionSurfaceProofKind::live && barrier.postedRevisionId < surfaceProof.revisionId &&
            draftMoved) {
            barrier.expectedDraftAfterPaste = surfaceProof.draft;
            barrier.reason = "advancedAfterNewerAuthoritativeSurface";
        } else if (surfaceProof.proofKind == SuggestionSurfaceProofKind::projected && surfaceProof.projectionBaseDraft &&
                   SuggestionTextBytes::equals(*surfaceProof.projectionBaseDraft, barrier.expectedDraftAfterPaste) &&
                   draftMoved) {
            barrier.expectedDraftAfterPaste = surfaceProof.draft;
            barrier.reason = "advancedAfterAuthoritativeProjectionBase";
        }
    } else if (unprovenPasteBarrier_) {
        unprovenPasteBarrier_.reset();
    }
    const auto requirement = unprovenPasteBarrier_ ? GoogleDocsInjectionProofRequirement::exactAuthoritativePriorDraft(
                                                         unprovenPasteBarrier_->expectedDraftAfterPaste)
                                                   : GoogleDocsInjectionProofRequirement::standardProofs();

    // Proving the live surface, with one renewal at most.
    const auto readLive = [&] {
        return callbacks_.liveSurfaceProvider ? callbacks_.liveSurfaceProvider(surfaceProof.revisionId) : std::nullopt;
    };
    const auto accepted = [&](const std::optional<SuggestionSurfaceState>& live) {
        return live &&
               GoogleDocsInjectionProofResolver::resolve(*live, surfaceProof, renderedSurfaceProof, requirement).acceptedPath.has_value();
    };
    auto live = readLive();
    if (!accepted(live)) {
        if (!cancelCheck()) co_return Result::notAttempted("cancelledBeforeProofRenewal");
        co_await sleepForPollInterval();
        co_await yieldOnce();
        if (!cancelCheck()) co_return Result::notAttempted("cancelledDuringProofRenewal");
        live = readLive();
        if (!accepted(live)) co_return Result::notAttempted("surfaceProofRejectedBeforeInjection");
    }
    // An authoritative read has shown the draft the unproven paste must have produced.
    if (requirement.is<GoogleDocsInjectionProofRequirement::ExactAuthoritativePriorDraft>()) unprovenPasteBarrier_.reset();

    // Final checks, lease and transaction: nothing below suspends.
    const auto beforePlacement = live->placement();
    if (!beforePlacement) co_return Result::notAttempted("livePlacementMissing");
    if (!callbacks_.canInjectIntoSurface || !callbacks_.canInjectIntoSurface(*live)) {
        co_return Result::notAttempted("routeRejectedBeforeInjection");
    }
    if (!wanted()) co_return Result::notAttempted("cancelledBeforeInjection");
    if (activePasteTransactionID_) co_return Result::notAttempted("pasteTransactionAlreadyActive");
    const auto lease = postAuthorization ? postAuthorization->beginProtectedPasteboardLease() : std::nullopt;
    if (!lease) co_return Result::notAttempted("acceptanceInvalidatedBeforePasteboardLease");

    const uint64_t taskID = takeGeneration(nextPostPasteProofTaskID_);
    activePasteTransactionID_ = taskID;
    const auto injectedTextID = callbacks_.didInjectText ? callbacks_.didInjectText(text, surfaceID) : std::nullopt;
    if (!injectedTextID) {
        activePasteTransactionID_.reset();
        lease->finish();
        co_return Result::notAttempted("draftTruthTransactionUnavailable");
    }
    // From here on every failure rolls the journaled text back.
    const auto abandon = [&](const std::string& reason) {
        activePasteTransactionID_.reset();
        lease->finish();
        if (callbacks_.onPostPasteProofFailed) callbacks_.onPostPasteProofFailed(surfaceID, reason, injectedTextID);
    };

    const auto processIdentifier = callbacks_.processIdentifierProvider ? callbacks_.processIdentifierProvider() : std::nullopt;
    std::optional<HostTextMutationCaptureFence::Snapshot> textSnapshot;
    std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalSnapshot;
    if (processIdentifier) {
        textSnapshot = HostTextMutationCaptureFence::snapshot(*processIdentifier);
        physicalSnapshot = HostPhysicalInputCaptureFence::snapshot(*processIdentifier);
        if (!physicalSnapshot->isSettled()) {
            abandon("physicalInputFenceUnsettledBeforePaste");
            co_return Result::notAttempted("physicalInputFenceUnsettledBeforePaste");
        }
        if (!isSettled(*textSnapshot)) {
            abandon("textMutationFenceUnsettledBeforePaste");
            co_return Result::notAttempted("textMutationFenceUnsettledBeforePaste");
        }
        if (afterFenceSnapshotsForTesting_) afterFenceSnapshotsForTesting_();
    }

    std::shared_ptr<GoogleDocsSafariPasteInjectionResult> pasteResult;
    const auto pasteStep = [&] {
        return postAuthorization->postKeyboardEvent([&](const SuggestionKeyboardEventPostDestination& destination) {
            // The gate, the lease and the acceptance itself must all still hold; any refusal posts nothing.
            pasteResult = pasteInjector_->paste(text, destination, [&] {
                return postAuthorization->canDispatchKeyboardEvent() && lease->isCurrent() && wanted();
            });
            return pasteResult && pasteResult->succeeded();
        });
    };
    bool pasted = false;
    if (processIdentifier) {
        // Physical input outside, text mutation inside, as every holder of both takes them.
        pasted = HostPhysicalInputCaptureFence::withStableSnapshot(*physicalSnapshot, *processIdentifier, [&] {
                     return HostTextMutationCaptureFence::withStableSnapshot(*textSnapshot, *processIdentifier, pasteStep)
                         .value_or(false);
                 }).value_or(false);
    } else {
        pasted = pasteStep();
    }

    if (pasted) {
        if (!pasteResult) {
            abandon("pasteInjectionResolutionMissing");
            co_return Result::notAttempted("pasteInjectionResolutionMissing");
        }
        if (pasteResult->succeeded()) {
            if (callbacks_.didInject) callbacks_.didInject(injection, surfaceProof);
            startPostPasteProofTask(taskID, pasteResult, *injectedTextID, surfaceID, surfaceProof.revisionId,
                                    surfaceProof.draft + pasteResult->pastedText(), *beforePlacement, *lease,
                                    processIdentifier, textSnapshot, postAuthorization);
            co_return Result::posted(pasteResult->reason());
        }
    }
    if (pasteResult) {
        pasteResult->restorePasteboard();
        abandon(pasteResult->reason());
        co_return Result::failedBeforePosting(pasteResult->reason(), true);
    }
    abandon("acceptanceInvalidatedBeforePaste");
    co_return Result::notAttempted("acceptanceInvalidatedBeforePaste");
}

}  // namespace corvaline
