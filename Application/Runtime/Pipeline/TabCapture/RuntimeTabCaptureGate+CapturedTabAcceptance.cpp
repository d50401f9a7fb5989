// A captured Tab on its way to being accepted: routed to the adapter that published it, taken,
// its text typed only while nothing has moved since the capture, and finished, after which the
// next capture becomes visible or is handed to a buffered repeat.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include <algorithm>

namespace corvaline {

std::optional<RuntimeCapturedTabRoute> RuntimeTabCaptureGate::capturedTabRoute(const KeystrokeEvent& event) {
    if (!event.type.is<KeystrokeType::Tab>()) return std::nullopt;
    GateLock lock(*this);
    std::optional<RuntimeCapturedTabRoute> route;
    auto tab = std::find_if(capturedTabs_.begin(), capturedTabs_.end(),
                            [&](const CapturedTab& candidate) { return candidate.matches(event); });
    if (visibleAcceptance_.activePublisherID && tab != capturedTabs_.end()) {
        route = RuntimeCapturedTabRoute{.publisherID = *visibleAcceptance_.activePublisherID,
                                        .targetProcessIdentifier = tab->eventTargetProcessIdentifier
                                                                       ? tab->eventTargetProcessIdentifier
                                                                       : tab->activeTargetProcessIdentifier};
    }
    return route;
}

std::optional<int32_t> RuntimeTabCaptureGate::capturedTabTargetProcessIdentifier(const KeystrokeEvent& event) {
    if (!event.type.is<KeystrokeType::Tab>()) return std::nullopt;
    GateLock lock(*this);
    std::optional<int32_t> target;
    auto tab = std::find_if(capturedTabs_.begin(), capturedTabs_.end(),
                            [&](const CapturedTab& candidate) { return candidate.matches(event); });
    if (tab != capturedTabs_.end()) {
        target = tab->eventTargetProcessIdentifier ? tab->eventTargetProcessIdentifier : tab->activeTargetProcessIdentifier;
    }
    return target;
}

std::optional<RuntimeCapturedTabAcceptance> RuntimeTabCaptureGate::takeCapturedTabAcceptance(
    const KeystrokeEvent& event, const std::string& publisherID) {
    if (!event.type.is<KeystrokeType::Tab>()) return std::nullopt;
    GateLock lock(*this);
    auto tab = std::find_if(capturedTabs_.begin(), capturedTabs_.end(),
                            [&](const CapturedTab& candidate) { return candidate.matches(event); });
    if (visibleAcceptance_.activePublisherID != publisherID || tab == capturedTabs_.end()) {
        return std::nullopt;
    }
    const CapturedTab taken = *tab;
    gestures_.semanticIdentitiesAwaitingProcessing.erase(OrderedMutationIdentity::of(event));
    capturedAcceptance_ = CapturedAcceptance{.token = taken.acceptanceToken, .gestureID = taken.gestureID};
    capturedTabs_.erase(tab);
    bufferedTabs_.canBufferRepeat = !bufferedTabs_.isBehindHeldInput() && bufferedTabs_.hasRepeatRoom();
    return RuntimeCapturedTabAcceptance{.acceptanceEpoch = taken.acceptanceEpoch, .acceptanceToken = taken.acceptanceToken};
}

void RuntimeTabCaptureGate::captureOnlyTabLocked(KeyboardGestureID gestureID, const KeystrokeEvent& keyDown,
                                                 const SuggestionAcceptanceToken& token) {
    capturedTabs_.clear();
    capturedTabs_.push_back(CapturedTab{.gestureID = gestureID,
                                        .eventTargetProcessIdentifier = keyDown.targetProcessIdentifier,
                                        .activeTargetProcessIdentifier = visibleAcceptance_.targetProcessIdentifier,
                                        .keyCode = keyDown.keyCode,
                                        .timestamp = keyDown.timestamp,
                                        .sourceTimestampUptimeNanoseconds = keyDown.sourceTimestampUptimeNanoseconds,
                                        .acceptanceEpoch = acceptanceEpoch_.current(),
                                        .acceptanceToken = token});
    gestures_.semanticIdentitiesAwaitingProcessing.insert(OrderedMutationIdentity::of(keyDown));
}

bool RuntimeTabCaptureGate::postIfAcceptanceEpochCurrent(
    uint64_t expectedEpoch, int32_t expectedTargetProcessIdentifier,
    const std::function<std::optional<int32_t>()>& currentTargetProcessIdentifier, const std::function<bool()>& post) {
    if (!currentTargetProcessIdentifier || !post) return false;
    const auto current = currentTargetProcessIdentifier();
    if (!current || *current != expectedTargetProcessIdentifier) return false;

    {
        GateLock lock(*this);
        if (!acceptanceEpoch_.isCurrent(expectedEpoch) || visibleAcceptance_.targetProcessIdentifier != expectedTargetProcessIdentifier ||
            acceptanceInFlight_.isPosting()) {
            return false;
        }
        // Holds all physical input behind the post and keeps display commits and a second post out
        // while the lock is released.
        acceptanceInFlight_.post = AcceptanceInFlight::Post::posting;
    }
    const bool posted = post();
    GateLock lock(*this);
    if (posted) {
        if (capturedAcceptance_) {
            capturedAcceptance_->post = AcceptancePost::posted;
            const KeyboardGestureID gestureID = capturedAcceptance_->gestureID;
            resolveGestureAsAcceptedLocked(gestureID);
        }
        if (bufferedTabs_.claimed) {
            bufferedTabs_.claimed->post = AcceptancePost::posted;
            if (bufferedTabs_.claimed->repeat.hostReplayGestureID) {
                resolveGestureAsAcceptedLocked(*bufferedTabs_.claimed->repeat.hostReplayGestureID);
            }
        }
    }
    acceptanceInFlight_.post = AcceptanceInFlight::Post::none;
    heldInputStallWatch_.noteProgress();
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
    return posted;
}

std::optional<int32_t> RuntimeTabCaptureGate::acceptanceProtectedTargetProcessIdentifier() {
    GateLock lock(*this);
    const bool protects = visibleAcceptance_.capture || visibleAcceptance_.isPhysicalSuggestionVisible || capturedAcceptance_.has_value() ||
                          !capturedTabs_.empty() || bufferedTabs_.claimed ||
                          !bufferedTabs_.repeats.empty() || acceptanceInFlight_.isPosting() ||
                          pasteboardLeaseIsOpenLocked();
    const auto target = protects ? visibleAcceptance_.targetProcessIdentifier : std::nullopt;
    return target;
}

bool RuntimeTabCaptureGate::finishCapturedTabAcceptance(uint64_t expectedEpoch,
                                                        const SuggestionAcceptanceToken& acceptanceToken,
                                                        const std::string& publisherID,
                                                        std::optional<SuggestionAcceptanceToken> retainedToken) {
    GateLock lock(*this);
    if (visibleAcceptance_.activePublisherID != publisherID || !acceptanceEpoch_.isCurrent(expectedEpoch) || !capturedAcceptance_ ||
        capturedAcceptance_->token != acceptanceToken) {
        return false;
    }
    const CapturedAcceptance finished = *capturedAcceptance_;
    capturedAcceptance_.reset();
    if (!finished.isPosted()) resolveGestureAsAcceptedLocked(finished.gestureID);
    if (!capturedTabs_.empty()) {
        lock.deliverPendingOnRelease();
        return true;
    }

    // What was typed is only shown once a fresh read proves it; an unposted acceptance can only
    // wait for that proof.
    std::optional<SuggestionAcceptanceCaptureContract> next;
    if (finished.isPosted() && visibleAcceptance_.deferredCapture) {
        next = visibleAcceptance_.deferredCapture;
    } else if (retainedToken) {
        next = SuggestionAcceptanceCaptureContract{
            .token = *retainedToken, .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof};
    }
    visibleAcceptance_.deferredCapture.reset();

    if (!bufferedTabs_.repeats.empty()) {
        if (next) {
            if (!bindsFirstRepeat(bufferedTabs_.repeats.front(), *next)) {
                consumeBufferedAutocompleteIntentsLocked();
                visibleAcceptance_.capture = next;
                bufferedTabs_.passPlainTabs(heldInputLocked());
                drainOrderedInputIfReadyLocked();
                lock.deliverPendingOnRelease();
                return true;
            }
            bufferedTabs_.repeats.front().target = RuntimeBufferedPlainTabTarget::exact(*next);
        }
        visibleAcceptance_.capture.reset();
        bufferedTabs_.swallowPlainTabs(heldInputLocked());
        lock.deliverPendingOnRelease();
        return true;
    }

    visibleAcceptance_.capture = next;
    if (next || !acceptanceWait_.isAwaited()) {
        bufferedTabs_.passPlainTabs(heldInputLocked());
    } else {
        bufferedTabs_.swallowPlainTabs(heldInputLocked());
    }
    bufferedTabs_.canBufferRepeat = false;
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
    return true;
}

}  // namespace corvaline
