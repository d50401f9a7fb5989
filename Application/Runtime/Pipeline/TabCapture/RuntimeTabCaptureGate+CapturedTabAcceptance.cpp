// A captured Tab on its way to being accepted: routed to the adapter that published it, taken,
// its text typed only while nothing has moved since the capture, and finished, after which the
// next capture becomes visible or is handed to a buffered repeat.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateLock.h"

namespace corvaline {

namespace tabcapture {

void GateState::captureOnlyTab(KeyboardGestureID gestureID, const KeystrokeEvent& keyDown,
                               const SuggestionAcceptanceToken& token) {
    captured.capture(CapturedTab{.gestureID = gestureID,
                                 .eventTargetProcessIdentifier = keyDown.targetProcessIdentifier,
                                 .activeTargetProcessIdentifier = visible.target(),
                                 .keyCode = keyDown.keyCode,
                                 .timestamp = keyDown.timestamp,
                                 .sourceTimestampUptimeNanoseconds = keyDown.sourceTimestampUptimeNanoseconds,
                                 .acceptanceEpoch = epoch.current(),
                                 .acceptanceToken = token});
    mutations.noteAwaitingProcessing(OrderedMutationIdentity::of(keyDown));
}

}  // namespace tabcapture

namespace {

std::optional<int32_t> targetOf(const tabcapture::CapturedTab& tab) {
    return tab.eventTargetProcessIdentifier ? tab.eventTargetProcessIdentifier : tab.activeTargetProcessIdentifier;
}

// What was typed is only shown once a fresh read proves it: after a posted acceptance the
// capture deferred meanwhile, and else the retained token, which can only wait for that proof.
std::optional<SuggestionAcceptanceCaptureContract> nextCaptureAfter(const tabcapture::CapturedAcceptance& finished,
                                                                    const tabcapture::VisibleAcceptance& visible,
                                                                    const std::optional<SuggestionAcceptanceToken>& retainedToken) {
    if (finished.isPosted() && visible.deferredCapture()) return visible.deferredCapture();
    if (retainedToken) {
        return SuggestionAcceptanceCaptureContract{
            .token = *retainedToken, .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof};
    }
    return std::nullopt;
}

}  // namespace

std::optional<RuntimeCapturedTabRoute> RuntimeTabCaptureGate::capturedTabRoute(const KeystrokeEvent& event) {
    if (!event.type.is<KeystrokeType::Tab>()) return std::nullopt;
    tabcapture::GateLock lock(*this);
    const auto* tab = state_.captured.find(event);
    const auto& publisher = state_.visible.activePublisher();
    if (!publisher || !tab) return std::nullopt;
    return RuntimeCapturedTabRoute{.publisherID = *publisher, .targetProcessIdentifier = targetOf(*tab)};
}

std::optional<int32_t> RuntimeTabCaptureGate::capturedTabTargetProcessIdentifier(const KeystrokeEvent& event) {
    if (!event.type.is<KeystrokeType::Tab>()) return std::nullopt;
    tabcapture::GateLock lock(*this);
    const auto* tab = state_.captured.find(event);
    return tab ? targetOf(*tab) : std::nullopt;
}

std::optional<RuntimeCapturedTabAcceptance> RuntimeTabCaptureGate::takeCapturedTabAcceptance(
    const KeystrokeEvent& event, const std::string& publisherID) {
    if (!event.type.is<KeystrokeType::Tab>()) return std::nullopt;
    tabcapture::GateLock lock(*this);
    if (!state_.visible.isActive(publisherID)) return std::nullopt;
    const auto taken = state_.captured.take(event);
    if (!taken) return std::nullopt;
    state_.mutations.forgetAwaitingProcessing(tabcapture::OrderedMutationIdentity::of(event));
    state_.buffered.allowRepeatAheadOfHeldInput();
    return RuntimeCapturedTabAcceptance{.acceptanceEpoch = taken->acceptanceEpoch, .acceptanceToken = taken->acceptanceToken};
}

bool RuntimeTabCaptureGate::postIfAcceptanceEpochCurrent(
    uint64_t expectedEpoch, int32_t expectedTargetProcessIdentifier,
    const std::function<std::optional<int32_t>()>& currentTargetProcessIdentifier, const std::function<bool()>& post) {
    if (!currentTargetProcessIdentifier || !post) return false;
    const auto current = currentTargetProcessIdentifier();
    if (!current || *current != expectedTargetProcessIdentifier) return false;

    {
        tabcapture::GateLock lock(*this);
        if (!state_.epoch.isCurrent(expectedEpoch) || state_.visible.target() != expectedTargetProcessIdentifier ||
            state_.inFlight.isPosting()) {
            return false;
        }
        // Holds all physical input behind the post and keeps display commits and a second post out
        // while the lock is released.
        state_.inFlight.beginPost();
    }
    const bool posted = post();
    tabcapture::GateLock lock(*this);
    if (posted) {
        if (auto gestureID = state_.captured.notePosted()) state_.gestures.resolveAsAccepted(*gestureID);
        if (auto gestureID = state_.buffered.notePosted()) state_.gestures.resolveAsAccepted(*gestureID);
    }
    state_.inFlight.endPost();
    state_.stallWatch.noteProgress();
    state_.drainOrderedInputIfReady();
    lock.deliverPendingOnRelease();
    return posted;
}

std::optional<int32_t> RuntimeTabCaptureGate::acceptanceProtectedTargetProcessIdentifier() {
    tabcapture::GateLock lock(*this);
    const bool protects = state_.visible.capture() || state_.visible.isSuggestionDrawn() || state_.isAcceptancePending() ||
                          state_.inFlight.isPosting() || pasteboardLeases_.isAnyOpen();
    return protects ? state_.visible.target() : std::nullopt;
}

bool RuntimeTabCaptureGate::finishCapturedTabAcceptance(uint64_t expectedEpoch,
                                                        const SuggestionAcceptanceToken& acceptanceToken,
                                                        const std::string& publisherID,
                                                        std::optional<SuggestionAcceptanceToken> retainedToken) {
    tabcapture::GateLock lock(*this);
    if (!state_.visible.isActive(publisherID) || !state_.epoch.isCurrent(expectedEpoch)) return false;
    const auto finished = state_.captured.finish(acceptanceToken);
    if (!finished) return false;
    if (!finished->isPosted()) state_.gestures.resolveAsAccepted(finished->gestureID);
    if (state_.captured.hasWaiting()) {
        lock.deliverPendingOnRelease();
        return true;
    }

    const auto next = nextCaptureAfter(*finished, state_.visible, retainedToken);
    state_.visible.dropDeferred();
    using FirstRepeat = tabcapture::BufferedTabs::FirstRepeat;
    if (state_.buffered.hasWaitingRepeat()) {
        if (next) {
            if (state_.buffered.firstRepeatAgainst(*next) == FirstRepeat::awaitsOtherToken) {
                state_.consumeBufferedAutocompleteIntents();
                state_.visible.show(next);
                state_.buffered.passPlainTabs(state_.heldInput());
                state_.drainOrderedInputIfReady();
                lock.deliverPendingOnRelease();
                return true;
            }
            state_.buffered.bindFirst(*next);
        }
        state_.visible.hide();
        state_.buffered.swallowPlainTabs(state_.heldInput());
        lock.deliverPendingOnRelease();
        return true;
    }

    state_.visible.show(next);
    state_.buffered.swallowPlainTabsIf(!next && state_.wait.isAwaited(), state_.heldInput());
    state_.buffered.forbidRepeats();
    state_.drainOrderedInputIfReady();
    lock.deliverPendingOnRelease();
    return true;
}

}  // namespace corvaline
