#include "ProductAdapters/AgentChatContextFrameCache.h"

#include <limits>
#include <utility>

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Identifiers.h"
#include "ProductAdapters/ContextFrameHash.h"
#include "ProductAdapters/ProductContextEvidenceResolver.h"

namespace corvaline {

namespace {

bool sameTurnsByteForByte(const std::vector<ChatProductContextTurn>& a, const std::vector<ChatProductContextTurn>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t index = 0; index < a.size(); ++index) {
        if (a[index].role != b[index].role || a[index].text != b[index].text) return false;
    }
    return true;
}

}  // namespace

bool AgentChatContextFrameInput::operator==(const AgentChatContextFrameInput& other) const {
    return surfaceID == other.surfaceID && observation.readState() == other.observation.readState() &&
           observation.isByteIdentical(other.observation);
}

std::string AgentChatContextFrameSource::stableID() const {
    std::string joined = surfaceID;
    for (const auto& turn : contextTurns) {
        joined += '\x1F';
        if (turn.role) joined += turn.role->promptLabel();
        joined += '\x1F';
        joined += turn.text;
    }
    return "agent-chat:" + stableHash(joined);
}

std::string AgentChatContextFrameSource::stableHash(std::string_view text) { return ContextFrameHash::identifier("", text); }

bool AgentChatContextFrameSource::operator==(const AgentChatContextFrameSource& other) const {
    return surfaceID == other.surfaceID && sameTurnsByteForByte(contextTurns, other.contextTurns);
}

AgentChatContextFrameCache::AgentChatContextFrameCache()
    : frameIdentityNamespace_(freshProductContextIdentityNamespace()) {}

AgentChatContextFrameCache::Resolution AgentChatContextFrameCache::resolveFrame(const AgentChatContextFrameInput& input,
                                                                                const AgentChatContextPolicy& policy) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const auto& readState = input.observation.readState();
    if (readState.establishesContextContents()) {
        if (cachedFrame_ && cachedFrame_->input == input) return {*cachedFrame_, true};
        std::optional<AgentChatContextFrame> previous = std::move(cachedFrame_);
        cachedFrame_.reset();
        AgentChatContextFrame frame = makeFrame(input, policy, previous, true);
        const bool reused = previous && frame.id == previous->id;
        return {std::move(frame), reused};
    }
    // The transcript was not read: the earlier context still stands only when the same
    // surface proves it is the same conversation.
    if (cachedFrame_ && cachedFrame_->input.surfaceID == input.surfaceID) {
        const auto proof = readState.continuityProof();
        const auto cachedProof = cachedFrame_->input.observation.readState().continuityProof();
        if (proof && cachedProof && *proof == *cachedProof) return {*cachedFrame_, true};
    }
    cachedFrame_.reset();
    return {makeFrame(input, policy, std::nullopt, false), false};
}

AgentChatContextFrame AgentChatContextFrameCache::makeFrame(const AgentChatContextFrameInput& input,
                                                            const AgentChatContextPolicy& policy,
                                                            const std::optional<AgentChatContextFrame>& previousFrame,
                                                            bool cacheResult) {
    // The observation never holds more than the last two exchanges.
    AgentChatContextWindowResult window =
        policy.contextWindow(input.observation.completedExchanges(), policy.contextWordBudget);
    AgentChatContextFrameSource source{.surfaceID = input.surfaceID, .contextTurns = window.contextTurns};
    const bool keepsIdentifier =
        previousFrame && previousFrame->input.surfaceID == input.surfaceID &&
        sameTurnsByteForByte(previousFrame->source.contextTurns, source.contextTurns) &&
        previousFrame->input.observation.readState().continuityProof() == input.observation.readState().continuityProof();
    std::string id = keepsIdentifier ? previousFrame->id : freshFrameID(source);
    AgentChatContextFrame frame{.input = input, .source = std::move(source), .id = std::move(id), .window = std::move(window)};
    if (cacheResult) cachedFrame_ = frame;
    return frame;
}

std::string AgentChatContextFrameCache::freshFrameID(const AgentChatContextFrameSource& source) {
    const uint64_t largest = std::numeric_limits<uint64_t>::max();
    nextFrameIdentitySequence_ =
        nextFrameIdentitySequence_ == 0 || nextFrameIdentitySequence_ == largest ? 1 : nextFrameIdentitySequence_ + 1;
    return source.stableID() + ":" + frameIdentityNamespace_ + ":" + std::to_string(nextFrameIdentitySequence_);
}

AgentChatContextFrameCache::DiagnosticResolution AgentChatContextFrameCache::diagnosticFrame(
    const AgentChatContextFrameInput& input, const AgentChatContextPolicy& policy) {
    std::optional<AgentChatContextFrame> last = std::move(lastReturnedFrame_);
    const std::optional<bool> lastReused = lastReturnedFrameReused_;
    lastReturnedFrame_.reset();
    lastReturnedFrameReused_.reset();
    if (last && last->input == input) {
        return {std::move(*last), lastReused.value_or(false), input.observation.readState()};
    }
    auto resolution = resolveFrame(input, policy);
    return {std::move(resolution.frame), resolution.reused, input.observation.readState()};
}

void AgentChatContextFrameCache::storeLastReturned(const Resolution& resolution) {
    lastReturnedFrame_ = resolution.frame;
    lastReturnedFrameReused_ = resolution.reused;
}

}  // namespace corvaline
