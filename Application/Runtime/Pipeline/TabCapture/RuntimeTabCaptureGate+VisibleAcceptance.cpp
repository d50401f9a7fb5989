// The main-thread side that tells the gate what a Tab would accept: the active publisher, its
// target process, the visible acceptance capture, display claims and commits, and the
// acceptance epoch with its invalidation tokens.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Platform/Core/Generation.h"

namespace corvaline {

void RuntimeTabCaptureGate::advanceAcceptanceEpochLocked() {
    auto invalidations = acceptanceEpoch_.advance();
    if (invalidations.empty()) return;
    CallOutScope callOut(this);
    for (auto& [identifier, invalidation] : invalidations) invalidation->invalidate();
}

bool RuntimeTabCaptureGate::isAcceptanceEpochCurrent(uint64_t epoch) {
    GateLock lock(*this);
    const bool current = acceptanceEpoch_.isCurrent(epoch);
    return current;
}

std::optional<RuntimeTabCaptureGate::AcceptanceEpochCurrentnessRegistration>
RuntimeTabCaptureGate::registerAcceptanceEpochCurrentnessInvalidation(
    uint64_t expectedEpoch, std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation> invalidation) {
    if (!invalidation) return std::nullopt;
    {
        GateLock lock(*this);
        if (auto identifier = acceptanceEpoch_.registerInvalidation(expectedEpoch, invalidation)) {
            return AcceptanceEpochCurrentnessRegistration{.identifier = *identifier};
        }
    }
    // Stale already: fired at once, outside the lock.
    invalidation->invalidate();
    return std::nullopt;
}

void RuntimeTabCaptureGate::releaseAcceptanceEpochCurrentnessRegistration(
    AcceptanceEpochCurrentnessRegistration registration) {
    GateLock lock(*this);
    acceptanceEpoch_.release(registration.identifier);
}

void RuntimeTabCaptureGate::activatePublisher(std::optional<std::string> publisherID) {
    GateLock lock(*this);
    if (publisherID == visibleAcceptance_.activePublisherID) {
        return;
    }
    visibleAcceptance_.activePublisherID = std::move(publisherID);
    clearLocked(lock);
}

bool RuntimeTabCaptureGate::isPublisherActive(const std::string& publisherID) {
    GateLock lock(*this);
    const bool active = visibleAcceptance_.activePublisherID == publisherID;
    return active;
}

bool RuntimeTabCaptureGate::updateTarget(std::optional<int32_t> processIdentifier, const std::string& publisherID) {
    GateLock lock(*this);
    if (visibleAcceptance_.activePublisherID != publisherID) return false;
    if (processIdentifier != visibleAcceptance_.targetProcessIdentifier) performCaptureResetLocked(false);
    visibleAcceptance_.untargetedTabs = UntargetedTabs::takenForTarget;
    visibleAcceptance_.targetProcessIdentifier = processIdentifier;
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::clearVisibleAcceptance(std::optional<RuntimeInputCaptureLease> captureLease,
                                                   std::optional<std::string> publisherID) {
    GateLock lock(*this);
    if ((captureLease && !isLeaseCurrentLocked(*captureLease)) || (publisherID && visibleAcceptance_.activePublisherID != publisherID)) {
        return false;
    }
    performCaptureResetLocked(false);
    lock.deliverPendingOnRelease();
    return true;
}

void RuntimeTabCaptureGate::setVisibleAcceptanceAvailable(std::optional<SuggestionAcceptanceCaptureContract> capture,
                                                          std::optional<std::string> /*diagnosticAppBundleId*/) {
    GateLock lock(*this);
    setVisibleAcceptanceAvailableLocked(lock, std::move(capture));
}

bool RuntimeTabCaptureGate::setVisibleAcceptanceAvailable(std::optional<SuggestionAcceptanceCaptureContract> capture,
                                                          std::optional<std::string> /*diagnosticAppBundleId*/,
                                                          const std::string& publisherID) {
    GateLock lock(*this);
    if (visibleAcceptance_.activePublisherID != publisherID) return false;
    setVisibleAcceptanceAvailableLocked(lock, std::move(capture));
    return true;
}

bool RuntimeTabCaptureGate::bindsFirstRepeat(const RuntimeBufferedPlainTabRepeat& repeat,
                                             const SuggestionAcceptanceCaptureContract& capture) {
    auto exact = repeat.target.as<RuntimeBufferedPlainTabTarget::Exact>();
    return !exact || exact->capture.token == capture.token;
}

void RuntimeTabCaptureGate::setVisibleAcceptanceAvailableLocked(GateLock& lock, std::optional<SuggestionAcceptanceCaptureContract> capture) {
    if (applyRevokedDisplayGuardLocked()) {
        lock.deliverPendingOnRelease();
        return;
    }
    acceptanceWait_.set(AcceptanceWait::none);
    const bool mutationsInFlight = !gestures_.mutationIdentitiesInFlight.empty();
    const bool pending = capturedAcceptance_.has_value() || !capturedTabs_.empty() || bufferedTabs_.claimed ||
                         !bufferedTabs_.repeats.empty() || mutationsInFlight;
    if (capture && pending) {
        visibleAcceptance_.capture.reset();
        bufferedTabs_.swallowPlainTabs(heldInputLocked());
        if (mutationsInFlight) {
            visibleAcceptance_.deferredCapture = capture;
            bufferedTabs_.canBufferRepeat = false;
        } else if (capturedAcceptance_.has_value() || !capturedTabs_.empty()) {
            visibleAcceptance_.deferredCapture = capture;
        } else if (!bufferedTabs_.claimed) {
            auto& first = bufferedTabs_.repeats.front();
            auto exact = first.target.as<RuntimeBufferedPlainTabTarget::Exact>();
            if (exact && exact->capture.token == capture->token) {
                first.target = RuntimeBufferedPlainTabTarget::exact(*capture);
                visibleAcceptance_.deferredCapture.reset();
                if (capture->dispatchReadiness == SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof) {
                    acceptanceWait_.await();
                } else {
                    acceptanceWait_.stopAwaiting();
                }
            } else {
                if (exact) consumeBufferedAutocompleteIntentsLocked();
                acceptanceWait_.await();
            }
            bufferedTabs_.canBufferRepeat = bufferedTabs_.canBufferRepeat && bufferedTabs_.hasRepeatRoom();
        } else {
            if (!bufferedTabs_.repeats.empty() &&
                bufferedTabs_.repeats.front().target.is<RuntimeBufferedPlainTabTarget::FutureSuccessor>()) {
                bufferedTabs_.repeats.front().target = RuntimeBufferedPlainTabTarget::exact(*capture);
                visibleAcceptance_.deferredCapture.reset();
            } else {
                visibleAcceptance_.deferredCapture = capture;
            }
            bufferedTabs_.canBufferRepeat = bufferedTabs_.canBufferRepeat && bufferedTabs_.hasRepeatRoom();
        }
    } else if (capture) {
        visibleAcceptance_.capture = std::move(capture);
        visibleAcceptance_.deferredCapture.reset();
        bufferedTabs_.passPlainTabs(heldInputLocked());
        acceptanceWait_.stopAwaiting();
    } else {
        visibleAcceptance_.dropCaptures();
        bufferedTabs_.passPlainTabs(heldInputLocked());
        acceptanceWait_.stopAwaiting();
        consumeAutocompleteGesturesLocked();
        terminalizeKeyboardInputForBoundaryLocked();
        capturedTabs_.clear();
        capturedAcceptance_.reset();
        bufferedTabs_.dropRepeats();
        bufferedTabs_.canBufferRepeat = false;
        visibleAcceptance_.untargetedTabs = UntargetedTabs::takenForTarget;
    }
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
}

bool RuntimeTabCaptureGate::settleExactPhysicalAcceptance(const SuggestionAcceptanceCaptureContract& capture,
                                                          std::optional<std::string> /*diagnosticAppBundleId*/) {
    GateLock lock(*this);
    return settleExactPhysicalAcceptanceLocked(lock, capture);
}

bool RuntimeTabCaptureGate::settleExactPhysicalAcceptance(const SuggestionAcceptanceCaptureContract& capture,
                                                          std::optional<std::string> /*diagnosticAppBundleId*/,
                                                          const std::string& publisherID) {
    GateLock lock(*this);
    if (visibleAcceptance_.activePublisherID != publisherID) return false;
    return settleExactPhysicalAcceptanceLocked(lock, capture);
}

bool RuntimeTabCaptureGate::settleExactPhysicalAcceptanceLocked(GateLock& lock, const SuggestionAcceptanceCaptureContract& capture) {
    if (capture.dispatchReadiness != SuggestionAcceptanceDispatchReadiness::ready) {
        return false;
    }
    if (bufferedTabs_.repeats.empty()) {
        if (visibleAcceptance_.capture && visibleAcceptance_.capture->token == capture.token) {
            visibleAcceptance_.capture = capture;
            acceptanceWait_.set(AcceptanceWait::none);
            bufferedTabs_.passPlainTabs(heldInputLocked());
        } else if (visibleAcceptance_.deferredCapture && visibleAcceptance_.deferredCapture->token == capture.token) {
            visibleAcceptance_.deferredCapture = capture;
        } else {
            return false;
        }
    } else {
        auto& first = bufferedTabs_.repeats.front();
        auto exact = first.target.as<RuntimeBufferedPlainTabTarget::Exact>();
        if (!exact || exact->capture.token != capture.token) {
            return false;
        }
        first.target = RuntimeBufferedPlainTabTarget::exact(capture);
        acceptanceWait_.stopAwaiting();
        bufferedTabs_.swallowPlainTabs(heldInputLocked());
    }
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::requiresPhysicalDisplayDeferral() {
    GateLock lock(*this);
    bool firstRepeatIsReady = false;
    if (!bufferedTabs_.claimed && !bufferedTabs_.repeats.empty()) {
        auto exact = bufferedTabs_.repeats.front().target.as<RuntimeBufferedPlainTabTarget::Exact>();
        firstRepeatIsReady = exact && exact->capture.dispatchReadiness == SuggestionAcceptanceDispatchReadiness::ready;
    }
    const bool deferral = (capturedAcceptance_ && !capturedAcceptance_->isPosted()) ||
                          (bufferedTabs_.claimed && !bufferedTabs_.claimed->isPosted()) ||
                          !capturedTabs_.empty() || firstRepeatIsReady;
    return deferral;
}

bool RuntimeTabCaptureGate::hasExactPhysicalAcceptanceOwnerLocked(const SuggestionAcceptanceToken& token) const {
    if (capturedAcceptance_ && capturedAcceptance_->token == token) return true;
    for (const auto& tab : capturedTabs_) {
        if (tab.acceptanceToken == token) return true;
    }
    if (bufferedTabs_.claimed && bufferedTabs_.claimed->repeat.acceptanceToken() == token) return true;
    if (bufferedTabs_.repeats.empty()) return false;
    auto exact = bufferedTabs_.repeats.front().target.as<RuntimeBufferedPlainTabTarget::Exact>();
    return exact && exact->capture.dispatchReadiness == SuggestionAcceptanceDispatchReadiness::ready &&
           exact->capture.token == token;
}

bool RuntimeTabCaptureGate::hasExactPhysicalAcceptanceOwner(const SuggestionAcceptanceToken& token) {
    GateLock lock(*this);
    const bool owned = hasExactPhysicalAcceptanceOwnerLocked(token);
    return owned;
}

bool RuntimeTabCaptureGate::hasExactPhysicalAcceptanceOwner(const SuggestionAcceptanceToken& token,
                                                            const std::string& publisherID) {
    GateLock lock(*this);
    const bool owned = visibleAcceptance_.activePublisherID == publisherID && hasExactPhysicalAcceptanceOwnerLocked(token);
    return owned;
}

SuggestionPhysicalDisplayClaim RuntimeTabCaptureGate::capturePhysicalDisplayClaim() {
    GateLock lock(*this);
    SuggestionPhysicalDisplayClaim claim{
        .generation = visibleAcceptance_.physicalDisplayGeneration,
        .acceptanceEpoch = acceptanceEpoch_.current(),
        .targetProcessIdentifier = visibleAcceptance_.targetProcessIdentifier,
        .visibleAcceptanceToken = visibleAcceptance_.capture ? std::optional(visibleAcceptance_.capture->token) : std::nullopt};
    return claim;
}

bool RuntimeTabCaptureGate::hasUnpostedCurrentDisplayAcceptance() const {
    return (capturedAcceptance_ && !capturedAcceptance_->isPosted()) || !capturedTabs_.empty() ||
           (bufferedTabs_.claimed && !bufferedTabs_.claimed->isPosted());
}

bool RuntimeTabCaptureGate::canCommitDisplayForOrderedInputHead() const {
    if (gestures_.intents.empty()) return true;
    auto keyboard = gestures_.intents.front().keyboard();
    if (!keyboard || keyboard->purpose == OrderedKeyboardIntentPurpose::hostReplay) return false;
    if (keyboard->purpose == OrderedKeyboardIntentPurpose::queuedAutocompleteTab) return true;
    return !bufferedTabs_.repeats.empty() && bufferedTabs_.repeats.front().gestureID == keyboard->gestureID;
}

bool RuntimeTabCaptureGate::refusesEveryPhysicalDisplayChange(const std::string& publisherID) {
    GateLock lock(*this);
    const bool refuses = visibleAcceptance_.activePublisherID == publisherID && !gestures_.mutationIdentitiesInFlight.empty();
    return refuses;
}

SuggestionPhysicalDisplayCommitOutcome RuntimeTabCaptureGate::commitPhysicalDisplayChange(
    const SuggestionPhysicalDisplayClaim& claim, std::optional<SuggestionAcceptanceCaptureContract> nextVisibleCapture,
    const std::string& publisherID, std::optional<std::string> /*diagnosticAppBundleId*/,
    const std::function<SuggestionPhysicalDisplayMutationOutcome()>& mutation) {
    auto runMutation = [&] {
        CallOutScope callOut(this);
        return mutation ? mutation() : SuggestionPhysicalDisplayMutationOutcome::cancelled;
    };
    GateLock lock(*this);
    if (visibleAcceptance_.activePublisherID != publisherID) {
        if (nextVisibleCapture) {
            return SuggestionPhysicalDisplayCommitOutcome::rejectedClaim();
        }
        const auto outcome = runMutation();
        if (outcome == SuggestionPhysicalDisplayMutationOutcome::empty && visibleAcceptance_.physicalDisplayPublisherID == publisherID) {
            applyPhysicalEmptyLocked();
            visibleAcceptance_.physicalDisplayGeneration = nextGeneration(visibleAcceptance_.physicalDisplayGeneration);
            drainOrderedInputIfReadyLocked();
        }
        lock.deliverPendingOnRelease();
        return SuggestionPhysicalDisplayCommitOutcome::committed(outcome);
    }
    const std::optional<SuggestionAcceptanceToken> visibleToken =
        visibleAcceptance_.capture ? std::optional(visibleAcceptance_.capture->token) : std::nullopt;
    const bool firstRepeatIsReady = !bufferedTabs_.claimed && !bufferedTabs_.repeats.empty() && [&]() REQUIRES(lock_) {
        auto exact = bufferedTabs_.repeats.front().target.as<RuntimeBufferedPlainTabTarget::Exact>();
        return exact && exact->capture.dispatchReadiness == SuggestionAcceptanceDispatchReadiness::ready;
    }();
    if (claim.generation != visibleAcceptance_.physicalDisplayGeneration || !acceptanceEpoch_.isCurrent(claim.acceptanceEpoch) ||
        claim.targetProcessIdentifier != visibleAcceptance_.targetProcessIdentifier || claim.visibleAcceptanceToken != visibleToken ||
        hasUnpostedCurrentDisplayAcceptance() || firstRepeatIsReady || acceptanceInFlight_.isPosting() ||
        !gestures_.mutationIdentitiesInFlight.empty() ||
        orderedDelivery_.flight == OrderedDeliveryFlight::invalidatingPhysicalSuggestion) {
        return SuggestionPhysicalDisplayCommitOutcome::rejectedClaim();
    }
    if (!canCommitDisplayForOrderedInputHead()) {
        if (nextVisibleCapture) {
            const bool mustClearFirst = visibleAcceptance_.isPhysicalSuggestionVisible && acceptanceWait_.holdsRevokedPlainTabs();
            return mustClearFirst ? SuggestionPhysicalDisplayCommitOutcome::requiresClearBeforeInputReplay()
                                  : SuggestionPhysicalDisplayCommitOutcome::rejectedClaim();
        }
        if (!acceptanceWait_.holdsRevokedPlainTabs()) {
            return SuggestionPhysicalDisplayCommitOutcome::rejectedClaim();
        }
    }
    const auto outcome = runMutation();
    switch (outcome) {
        case SuggestionPhysicalDisplayMutationOutcome::visible:
            if (!nextVisibleCapture) {
                return SuggestionPhysicalDisplayCommitOutcome::committed(SuggestionPhysicalDisplayMutationOutcome::cancelled);
            }
            installAtomicallyRenderedCaptureLocked(*nextVisibleCapture);
            visibleAcceptance_.isPhysicalSuggestionVisible = true;
            visibleAcceptance_.physicalDisplayPublisherID = publisherID;
            break;
        case SuggestionPhysicalDisplayMutationOutcome::empty:
            if (!visibleAcceptance_.physicalDisplayPublisherID || visibleAcceptance_.physicalDisplayPublisherID == publisherID) applyPhysicalEmptyLocked();
            break;
        case SuggestionPhysicalDisplayMutationOutcome::cancelled:
            lock.deliverPendingOnRelease();
            return SuggestionPhysicalDisplayCommitOutcome::committed(outcome);
    }
    visibleAcceptance_.physicalDisplayGeneration = nextGeneration(visibleAcceptance_.physicalDisplayGeneration);
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
    return SuggestionPhysicalDisplayCommitOutcome::committed(outcome);
}

void RuntimeTabCaptureGate::installAtomicallyRenderedCaptureLocked(const SuggestionAcceptanceCaptureContract& capture) {
    acceptanceWait_.set(AcceptanceWait::none);
    if (capturedAcceptance_.has_value() || bufferedTabs_.claimed) {
        visibleAcceptance_.capture.reset();
        if (!bufferedTabs_.repeats.empty() &&
            bufferedTabs_.repeats.front().target.is<RuntimeBufferedPlainTabTarget::FutureSuccessor>()) {
            bufferedTabs_.repeats.front().target = RuntimeBufferedPlainTabTarget::exact(capture);
            visibleAcceptance_.deferredCapture.reset();
        } else {
            visibleAcceptance_.deferredCapture = capture;
        }
        bufferedTabs_.swallowPlainTabs(heldInputLocked());
        bufferedTabs_.canBufferRepeat = bufferedTabs_.canBufferRepeat && bufferedTabs_.hasRepeatRoom();
        return;
    }
    if (!bufferedTabs_.repeats.empty()) {
        auto& first = bufferedTabs_.repeats.front();
        auto exact = first.target.as<RuntimeBufferedPlainTabTarget::Exact>();
        if (!exact || exact->capture.token == capture.token) {
            first.target = RuntimeBufferedPlainTabTarget::exact(capture);
            visibleAcceptance_.dropCaptures();
            if (capture.dispatchReadiness == SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof) {
                acceptanceWait_.await();
            } else {
                acceptanceWait_.stopAwaiting();
            }
            bufferedTabs_.swallowPlainTabs(heldInputLocked());
            bufferedTabs_.canBufferRepeat = bufferedTabs_.canBufferRepeat && bufferedTabs_.hasRepeatRoom();
            return;
        }
        consumeBufferedAutocompleteIntentsLocked();
    }
    visibleAcceptance_.capture = capture;
    visibleAcceptance_.deferredCapture.reset();
    bufferedTabs_.passPlainTabs(heldInputLocked());
    bufferedTabs_.canBufferRepeat = false;
}

void RuntimeTabCaptureGate::terminalizePostedAcceptanceForPhysicalInputLocked() {
    if (capturedAcceptance_ && capturedAcceptance_->isPosted()) capturedAcceptance_.reset();
    if (bufferedTabs_.claimed && bufferedTabs_.claimed->isPosted()) bufferedTabs_.claimed.reset();
}

}  // namespace corvaline
