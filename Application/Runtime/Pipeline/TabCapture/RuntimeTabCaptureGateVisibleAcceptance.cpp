#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateVisibleAcceptance.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"
#include "Platform/Core/Generation.h"

#include <utility>

namespace corvaline::tabcapture {

bool VisibleAcceptance::activate(std::optional<std::string> publisherID) {
    if (publisherID == activePublisherID_) return false;
    activePublisherID_ = std::move(publisherID);
    return true;
}

void VisibleAcceptance::retarget(std::optional<int32_t> processIdentifier) {
    untargetedTabs_ = UntargetedTabs::takenForTarget;
    targetProcessIdentifier_ = processIdentifier;
}

void VisibleAcceptance::keepTargetOnlyWhileDrawn() {
    if (!isPhysicalSuggestionVisible_) targetProcessIdentifier_.reset();
}

bool VisibleAcceptance::isPlainTabToTarget(const KeystrokeEvent& keystroke) const {
    return isPlainTab(keystroke) && targetProcessIdentifier_ &&
           (!keystroke.targetProcessIdentifier || *keystroke.targetProcessIdentifier == *targetProcessIdentifier_);
}

std::optional<KeyboardReplayDestination> VisibleAcceptance::replayDestination(const KeyboardEventCapture& capture,
                                                                              ReplayTarget replayTarget) const {
    if (capture.replay.requiresHIDReplay) return KeyboardReplayDestination::hidEventTap();
    std::optional<int32_t> process = capture.replay.targetProcessIdentifier;
    if (replayTarget == ReplayTarget::replayAlone) {
        if (!process) return KeyboardReplayDestination::hidEventTap();
    } else if (!process) {
        process = capture.semanticKeyDown ? capture.semanticKeyDown->targetProcessIdentifier : std::nullopt;
        if (!process) process = targetProcessIdentifier_;
    }
    if (!process || *process < 1) return std::nullopt;
    return KeyboardReplayDestination::processIdentifier(*process);
}

void VisibleAcceptance::showInPlaceOfDeferred(Capture capture) {
    capture_ = std::move(capture);
    deferredCapture_.reset();
}

void VisibleAcceptance::showDeferred() {
    capture_ = std::move(deferredCapture_);
    deferredCapture_.reset();
}

std::optional<VisibleAcceptance::Capture> VisibleAcceptance::take() {
    std::optional<Capture> taken = std::move(capture_);
    capture_.reset();
    return taken;
}

void VisibleAcceptance::dropCaptures() {
    capture_.reset();
    deferredCapture_.reset();
}

VisibleAcceptance::Settled VisibleAcceptance::settle(const Capture& capture) {
    if (capture_ && capture_->token == capture.token) {
        capture_ = capture;
        return Settled::visible;
    }
    if (deferredCapture_ && deferredCapture_->token == capture.token) {
        deferredCapture_ = capture;
        return Settled::deferred;
    }
    return Settled::none;
}

SuggestionPhysicalDisplayClaim VisibleAcceptance::claim(uint64_t acceptanceEpoch) const {
    return SuggestionPhysicalDisplayClaim{.generation = physicalDisplayGeneration_,
                                          .acceptanceEpoch = acceptanceEpoch,
                                          .targetProcessIdentifier = targetProcessIdentifier_,
                                          .visibleAcceptanceToken = capture_ ? std::optional(capture_->token) : std::nullopt};
}

bool VisibleAcceptance::isCurrent(const SuggestionPhysicalDisplayClaim& claim) const {
    const std::optional<SuggestionAcceptanceToken> visibleToken = capture_ ? std::optional(capture_->token) : std::nullopt;
    return claim.generation == physicalDisplayGeneration_ && claim.targetProcessIdentifier == targetProcessIdentifier_ &&
           claim.visibleAcceptanceToken == visibleToken;
}

void VisibleAcceptance::noteDrawn(std::string publisherID) {
    isPhysicalSuggestionVisible_ = true;
    physicalDisplayPublisherID_ = std::move(publisherID);
}

void VisibleAcceptance::noteCleared() {
    isPhysicalSuggestionVisible_ = false;
    physicalDisplayPublisherID_.reset();
}

void VisibleAcceptance::noteDisplayChanged() { physicalDisplayGeneration_ = nextGeneration(physicalDisplayGeneration_); }

}  // namespace corvaline::tabcapture
