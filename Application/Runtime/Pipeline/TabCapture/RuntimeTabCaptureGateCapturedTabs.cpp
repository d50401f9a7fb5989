#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateCapturedTabs.h"

namespace corvaline::tabcapture {

const CapturedTab* CapturedTabs::find(const KeystrokeEvent& event) const {
    return waiting_ && waiting_->matches(event) ? &*waiting_ : nullptr;
}

std::optional<CapturedTab> CapturedTabs::take(const KeystrokeEvent& event) {
    if (!find(event)) return std::nullopt;
    CapturedTab taken = std::move(*waiting_);
    waiting_.reset();
    acceptance_ = CapturedAcceptance{.token = taken.acceptanceToken, .gestureID = taken.gestureID};
    return taken;
}

std::optional<KeyboardGestureID> CapturedTabs::notePosted() {
    if (!acceptance_) return std::nullopt;
    acceptance_->post = AcceptancePost::posted;
    return acceptance_->gestureID;
}

std::optional<CapturedAcceptance> CapturedTabs::finish(const SuggestionAcceptanceToken& token) {
    if (!acceptance_ || acceptance_->token != token) return std::nullopt;
    std::optional<CapturedAcceptance> finished = std::move(acceptance_);
    acceptance_.reset();
    return finished;
}

void CapturedTabs::forgetPosted() {
    if (acceptance_ && acceptance_->isPosted()) acceptance_.reset();
}

bool CapturedTabs::accepts(const SuggestionAcceptanceToken& token) const {
    return (acceptance_ && acceptance_->token == token) || (waiting_ && waiting_->acceptanceToken == token);
}

void CapturedTabs::appendGestures(std::vector<KeyboardGestureID>& gestures) const {
    if (acceptance_) gestures.push_back(acceptance_->gestureID);
    if (waiting_) gestures.push_back(waiting_->gestureID);
}

std::optional<KeyboardGestureID> CapturedTabs::giveUp(const KeystrokeEvent& keyDown) {
    if (!waiting_ || waiting_->eventTargetProcessIdentifier != keyDown.targetProcessIdentifier ||
        waiting_->keyCode != keyDown.keyCode || waiting_->timestamp != keyDown.timestamp ||
        waiting_->sourceTimestampUptimeNanoseconds != keyDown.sourceTimestampUptimeNanoseconds) {
        return std::nullopt;
    }
    const KeyboardGestureID gestureID = waiting_->gestureID;
    waiting_.reset();
    return gestureID;
}

void CapturedTabs::clear() {
    waiting_.reset();
    acceptance_.reset();
}

}  // namespace corvaline::tabcapture
