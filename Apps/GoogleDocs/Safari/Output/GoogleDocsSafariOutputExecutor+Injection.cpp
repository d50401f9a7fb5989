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

// Each step answers the result the acceptance ends with, or nothing when the next may follow.
struct GoogleDocsSafariOutputExecutor::Acceptance {
    GoogleDocsSafariOutputExecutor& executor;
    const SuggestionAuthorizedInjection& injection;
    const SuggestionSurfaceState& surfaceProof;
    const SuggestionSurfaceState& renderedSurfaceProof;
    const std::shared_ptr<const SuggestionInjectionPostAuthorization>& postAuthorization;
    const std::function<bool()>& shouldContinue;

    const std::string& text() const { return injection.textToInject(); }
    const std::string& surfaceID() const { return surfaceProof.surfaceID; }
    bool wanted() const { return shouldContinue && shouldContinue(); }
    bool cancelCheck() const { return wanted() && postAuthorization && postAuthorization->canDispatchKeyboardEvent(); }

    // The request: a text, for the surface proved and rendered, where a placement is known.
    std::optional<Result> refusal() const {
        if (text().empty()) return Result::notAttempted("emptyText");
        if (!sameSuggestionString(injection.surfaceID(), surfaceID())) return Result::notAttempted("injectionSurfaceMismatch");
        if (!sameSuggestionString(renderedSurfaceProof.surfaceID, surfaceID())) {
            return Result::notAttempted("renderedSurfaceMismatch");
        }
        if (!surfaceProof.canInject || !renderedSurfaceProof.canInject) return Result::notAttempted("surfaceCannotInject");
        if (!surfaceProof.placement() || !renderedSurfaceProof.placement()) return Result::notAttempted("placementMissing");
        return std::nullopt;
    }

    void barrierFromSettlement(std::string reason) {
        if (executor.unprovenPasteBarrier_) return;
        executor.unprovenPasteBarrier_ = GoogleDocsSafariUnprovenPasteBarrier{.surfaceID = surfaceID(),
                                                                              .postedRevisionId = surfaceProof.revisionId,
                                                                              .expectedDraftAfterPaste = std::string(surfaceProof.draft),
                                                                              .reason = std::move(reason)};
    }

    // Settling the previous paste: its proof's outcome, or a bounded wait for a transaction
    // without one; an unproven paste leaves the barrier.
    Async<std::optional<Result>> settlePreviousPaste() {
        if (!executor.activePasteTransactionID_) co_return std::nullopt;
        if (!cancelCheck()) co_return Result::notAttempted("cancelledBeforePasteSettlement");
        const auto found = executor.postPasteProofTasks_.find(*executor.activePasteTransactionID_);
        if (found != executor.postPasteProofTasks_.end()) {
            const auto previous = found->second.task;
            const auto outcome = co_await previous.value();
            if (!cancelCheck()) co_return Result::notAttempted("cancelledDuringPasteSettlement");
            if (executor.activePasteTransactionID_) {
                co_return Result::notAttempted("pasteTransactionStillActiveAfterSettlement");
            }
            if (const auto* unproven = outcome.as<GoogleDocsSafariPostPasteProofOutcome::HostConsumptionUnproven>()) {
                barrierFromSettlement(unproven->reason);
            }
            co_return std::nullopt;
        }
        // A transaction without a task to ask: wait a bounded while for it to clear.
        const auto& configuration = executor.proofConfiguration_;
        const auto maxPolls = configuration.maxPollCount();
        const int64_t budget = std::max(maxPolls == std::numeric_limits<int64_t>::max() ? maxPolls : maxPolls + 1,
                                        configuration.settlePollCount());
        for (int64_t polls = 0; polls < budget && executor.activePasteTransactionID_; ++polls) {
            if (!cancelCheck()) co_return Result::notAttempted("cancelledDuringPasteSettlement");
            co_await executor.sleepForPollInterval();
            co_await yieldOnce();
        }
        if (!cancelCheck()) co_return Result::notAttempted("cancelledDuringPasteSettlement");
        if (executor.activePasteTransactionID_) co_return Result::notAttempted("pasteTransactionStillActiveAfterSettlement");
        barrierFromSettlement("pasteProofTaskOutcomeUnavailable");
        co_return std::nullopt;
    }

    // Bringing the barrier up to date: a newer authoritative read of another draft moves it on,
    // a barrier of another surface goes. What the live proof must then show.
    GoogleDocsInjectionProofRequirement updatedBarrierRequirement() {
        auto& barrier = executor.unprovenPasteBarrier_;
        if (barrier && sameSuggestionString(barrier->surfaceID, surfaceID())) {
            const bool draftMoved = !SuggestionTextBytes::equals(surfaceProof.draft, barrier->expectedDraftAfterPaste);
            if (surfaceProof.proofKind == SuggestionSurfaceProofKind::live &&
                barrier->postedRevisionId < surfaceProof.revisionId && draftMoved) {
                barrier->expectedDraftAfterPaste = surfaceProof.draft;
                barrier->reason = "advancedAfterNewerAuthoritativeSurface";
            } else if (surfaceProof.proofKind == SuggestionSurfaceProofKind::projected &&
                       surfaceProof.projectionBaseDraft &&
                       SuggestionTextBytes::equals(*surfaceProof.projectionBaseDraft, barrier->expectedDraftAfterPaste) &&
                       draftMoved) {
                barrier->expectedDraftAfterPaste = surfaceProof.draft;
                barrier->reason = "advancedAfterAuthoritativeProjectionBase";
            }
        } else if (barrier) {
            barrier.reset();
        }
        return barrier ? GoogleDocsInjectionProofRequirement::exactAuthoritativePriorDraft(barrier->expectedDraftAfterPaste)
                       : GoogleDocsInjectionProofRequirement::standardProofs();
    }

    // Proving the live surface, with one renewal at most; `live` holds the accepted read.
    Async<std::optional<Result>> proveLiveSurface(const GoogleDocsInjectionProofRequirement& requirement,
                                                  std::optional<SuggestionSurfaceState>& live) {
        const auto readLive = [&] {
            const auto& provider = executor.callbacks_.liveSurfaceProvider;
            return provider ? provider(surfaceProof.revisionId) : std::nullopt;
        };
        const auto accepted = [&](const std::optional<SuggestionSurfaceState>& read) {
            return read && GoogleDocsInjectionProofResolver::resolve(*read, surfaceProof, renderedSurfaceProof, requirement)
                               .acceptedPath.has_value();
        };
        live = readLive();
        if (accepted(live)) co_return std::nullopt;
        if (!cancelCheck()) co_return Result::notAttempted("cancelledBeforeProofRenewal");
        co_await executor.sleepForPollInterval();
        co_await yieldOnce();
        if (!cancelCheck()) co_return Result::notAttempted("cancelledDuringProofRenewal");
        live = readLive();
        if (!accepted(live)) co_return Result::notAttempted("surfaceProofRejectedBeforeInjection");
        co_return std::nullopt;
    }

    // Final checks, lease and transaction, then the paste: nothing here suspends.
    Result leaseAndPaste(const SuggestionSurfaceState& live) {
        const auto beforePlacement = live.placement();
        if (!beforePlacement) return Result::notAttempted("livePlacementMissing");
        const auto& callbacks = executor.callbacks_;
        if (!callbacks.canInjectIntoSurface || !callbacks.canInjectIntoSurface(live)) {
            return Result::notAttempted("routeRejectedBeforeInjection");
        }
        if (!wanted()) return Result::notAttempted("cancelledBeforeInjection");
        if (executor.activePasteTransactionID_) return Result::notAttempted("pasteTransactionAlreadyActive");
        const auto lease = postAuthorization ? postAuthorization->beginProtectedPasteboardLease() : std::nullopt;
        if (!lease) return Result::notAttempted("acceptanceInvalidatedBeforePasteboardLease");

        const uint64_t taskID = takeGeneration(executor.nextPostPasteProofTaskID_);
        executor.activePasteTransactionID_ = taskID;
        const auto injectedTextID = callbacks.didInjectText ? callbacks.didInjectText(text(), surfaceID()) : std::nullopt;
        if (!injectedTextID) {
            executor.activePasteTransactionID_.reset();
            lease->finish();
            return Result::notAttempted("draftTruthTransactionUnavailable");
        }
        // From here on every failure rolls the journaled text back.
        const auto abandon = [&](const std::string& reason) {
            executor.activePasteTransactionID_.reset();
            lease->finish();
            if (callbacks.onPostPasteProofFailed) callbacks.onPostPasteProofFailed(surfaceID(), reason, injectedTextID);
        };

        const auto processIdentifier = callbacks.processIdentifierProvider ? callbacks.processIdentifierProvider() : std::nullopt;
        std::optional<HostTextMutationCaptureFence::Snapshot> textSnapshot;
        std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalSnapshot;
        if (processIdentifier) {
            textSnapshot = HostTextMutationCaptureFence::snapshot(*processIdentifier);
            physicalSnapshot = HostPhysicalInputCaptureFence::snapshot(*processIdentifier);
            if (!physicalSnapshot->isSettled()) {
                abandon("physicalInputFenceUnsettledBeforePaste");
                return Result::notAttempted("physicalInputFenceUnsettledBeforePaste");
            }
            if (!isSettled(*textSnapshot)) {
                abandon("textMutationFenceUnsettledBeforePaste");
                return Result::notAttempted("textMutationFenceUnsettledBeforePaste");
            }
            if (executor.afterFenceSnapshotsForTesting_) executor.afterFenceSnapshotsForTesting_();
        }

        std::shared_ptr<GoogleDocsSafariPasteInjectionResult> pasteResult;
        if (pasteInsideFences(*lease, processIdentifier, textSnapshot, physicalSnapshot, pasteResult)) {
            if (!pasteResult) {
                abandon("pasteInjectionResolutionMissing");
                return Result::notAttempted("pasteInjectionResolutionMissing");
            }
            if (pasteResult->succeeded()) {
                if (callbacks.didInject) callbacks.didInject(injection, surfaceProof);
                executor.startPostPasteProofTask(taskID, pasteResult, *injectedTextID, surfaceID(),
                                                 surfaceProof.revisionId, surfaceProof.draft + pasteResult->pastedText(),
                                                 *beforePlacement, *lease, processIdentifier, textSnapshot,
                                                 postAuthorization);
                return Result::posted(pasteResult->reason());
            }
        }
        if (pasteResult) {
            pasteResult->restorePasteboard();
            abandon(pasteResult->reason());
            return Result::failedBeforePosting(pasteResult->reason(), true);
        }
        abandon("acceptanceInvalidatedBeforePaste");
        return Result::notAttempted("acceptanceInvalidatedBeforePaste");
    }

    // The paste, posted inside both capture fences (physical input outside, text mutation
    // inside, as every holder of both takes them) while the gate, the lease and the acceptance
    // all still hold; whether it was posted. `pasteResult` holds the injector's answer.
    bool pasteInsideFences(const SuggestionProtectedPasteboardLease& lease, const std::optional<int32_t>& processIdentifier,
                           const std::optional<HostTextMutationCaptureFence::Snapshot>& textSnapshot,
                           const std::optional<HostPhysicalInputCaptureFence::Snapshot>& physicalSnapshot,
                           std::shared_ptr<GoogleDocsSafariPasteInjectionResult>& pasteResult) {
        const auto pasteStep = [&] {
            return postAuthorization->postKeyboardEvent([&](const SuggestionKeyboardEventPostDestination& destination) {
                // Any refusal posts nothing.
                pasteResult = executor.pasteInjector_->paste(text(), destination, [&] {
                    return postAuthorization->canDispatchKeyboardEvent() && lease.isCurrent() && wanted();
                });
                return pasteResult && pasteResult->succeeded();
            });
        };
        if (!processIdentifier) return pasteStep();
        return HostPhysicalInputCaptureFence::withStableSnapshot(*physicalSnapshot, *processIdentifier, [&] {
                   return HostTextMutationCaptureFence::withStableSnapshot(*textSnapshot, *processIdentifier, pasteStep)
                       .value_or(false);
               })
            .value_or(false);
    }
};

Async<SuggestionInjectionResult> GoogleDocsSafariOutputExecutor::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof, std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    std::function<bool()> shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    // Other main-thread work runs while this call is suspended; the executor stays for all of it.
    const auto self = shared_from_this();
    Acceptance acceptance{*this, injection, surfaceProof, renderedSurfaceProof, postAuthorization, shouldContinue};
    if (auto refused = acceptance.refusal()) co_return std::move(*refused);
    if (auto refused = co_await acceptance.settlePreviousPaste()) co_return std::move(*refused);
    const auto requirement = acceptance.updatedBarrierRequirement();
    std::optional<SuggestionSurfaceState> live;
    if (auto refused = co_await acceptance.proveLiveSurface(requirement, live)) co_return std::move(*refused);
    // An authoritative read has shown the draft the unproven paste must have produced.
    if (requirement.is<GoogleDocsInjectionProofRequirement::ExactAuthoritativePriorDraft>()) unprovenPasteBarrier_.reset();
    co_return acceptance.leaseAndPaste(*live);
}

}  // namespace corvaline
