#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateBufferedTabs.h"

namespace corvaline::tabcapture {

bool BufferedTabs::firstIsReady() const {
    if (claimed_ || repeats_.empty()) return false;
    auto exact = repeats_.front().target.as<RuntimeBufferedPlainTabTarget::Exact>();
    return exact && exact->capture.dispatchReadiness == SuggestionAcceptanceDispatchReadiness::ready;
}

std::optional<BufferedTabs::Repeat> BufferedTabs::peekReady() const {
    if (!firstIsReady()) return std::nullopt;
    return repeats_.front();
}

std::optional<BufferedTabs::Repeat> BufferedTabs::claimReady() {
    if (!firstIsReady()) {
        canBufferRepeat_ = false;
        return std::nullopt;
    }
    Repeat claimed = repeats_.front();
    repeats_.erase(repeats_.begin());
    claimed_ = ClaimedTabRepeat{.repeat = claimed};
    canBufferRepeat_ = swallowsPlainTabs() && !isBehindHeldInput() && repeats_.empty();
    return claimed;
}

void BufferedTabs::append(Repeat repeat) {
    repeats_.push_back(std::move(repeat));
    canBufferRepeat_ = hasRepeatRoom();
}

BufferedTabs::FirstRepeat BufferedTabs::firstRepeatAgainst(const Capture& capture) const {
    if (repeats_.empty()) return FirstRepeat::none;
    auto exact = repeats_.front().target.as<RuntimeBufferedPlainTabTarget::Exact>();
    if (!exact) return FirstRepeat::awaitsSuccessor;
    return exact->capture.token == capture.token ? FirstRepeat::awaitsSameToken : FirstRepeat::awaitsOtherToken;
}

void BufferedTabs::bindFirst(const Capture& capture) {
    repeats_.front().target = RuntimeBufferedPlainTabTarget::exact(capture);
}

std::optional<ClaimedTabRepeat> BufferedTabs::finishClaimed(uint64_t acceptanceEpoch) {
    if (!claimed_ || claimed_->repeat.acceptanceEpoch != acceptanceEpoch) return std::nullopt;
    std::optional<ClaimedTabRepeat> finished = std::move(claimed_);
    claimed_.reset();
    return finished;
}

std::optional<KeyboardGestureID> BufferedTabs::notePosted() {
    if (!claimed_) return std::nullopt;
    claimed_->post = AcceptancePost::posted;
    return claimed_->repeat.hostReplayGestureID;
}

void BufferedTabs::forgetPosted() {
    if (claimed_ && claimed_->isPosted()) claimed_.reset();
}

bool BufferedTabs::accepts(const SuggestionAcceptanceToken& token) const {
    if (claimed_ && claimed_->repeat.acceptanceToken() == token) return true;
    if (repeats_.empty()) return false;
    auto exact = repeats_.front().target.as<RuntimeBufferedPlainTabTarget::Exact>();
    return exact && exact->capture.dispatchReadiness == SuggestionAcceptanceDispatchReadiness::ready &&
           exact->capture.token == token;
}

void BufferedTabs::appendGestures(std::vector<KeyboardGestureID>& gestures) const {
    for (const auto& repeat : repeats_) {
        if (repeat.hostReplayGestureID) gestures.push_back(*repeat.hostReplayGestureID);
    }
    if (claimed_ && claimed_->repeat.hostReplayGestureID) gestures.push_back(*claimed_->repeat.hostReplayGestureID);
}

void BufferedTabs::dropRepeats() {
    claimed_.reset();
    repeats_.clear();
    canBufferRepeat_ = false;
}

void BufferedTabs::dropWaitingRepeats() {
    repeats_.clear();
    canBufferRepeat_ = false;
}

}  // namespace corvaline::tabcapture
