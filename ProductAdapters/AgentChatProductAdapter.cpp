#include "ProductAdapters/AgentChatProductAdapter.h"

#include <algorithm>
#include <utility>

#include "ProductAdapters/ChatTextCleanup.h"

namespace corvaline {

namespace {

std::string_view readStateName(const SurfaceContextReadState& readState) {
    if (readState.is<SurfaceContextReadState::NotRead>()) return "notRead";
    if (readState.is<SurfaceContextReadState::ProvenEmpty>()) return "provenEmpty";
    if (readState.is<SurfaceContextReadState::Proven>()) return "proven";
    if (readState.is<SurfaceContextReadState::Partial>()) return "partial";
    return "unavailable";
}

}  // namespace

SharedText agentChatDraftTailWindow(const SharedText& draft, int64_t maximumPromptWords, int64_t headroomWords,
                                    int64_t boundaryLabelWords, int64_t contextWords) {
    const int64_t room = maximumPromptWords - boundaryLabelWords - contextWords;
    // Whether the draft fits is asked from its end; a window that moves a word at a time keeps the
    // last `room` words, so only a wider step needs every word counted.
    if (room <= 0 || ChatTextCleanup::wordCountUpTo(draft, room + 1) <= room) return draft;
    const int64_t step = std::min(headroomWords, room - 1) + 1;
    if (step == 1) return SharedText(ChatTextCleanup::lastWords(draft, room));
    const int64_t draftWords = ChatTextCleanup::wordCount(draft);
    const int64_t steps = (draftWords - room - 1) / step + 1;
    return SharedText(ChatTextCleanup::lastWords(draft, draftWords - std::min(step * steps, draftWords)));
}

AgentChatProductAdapterCore::AgentChatProductAdapterCore(AgentChatContextPolicy policy)
    : policy(std::move(policy)), contextFrameCache(std::make_shared<AgentChatContextFrameCache>()) {}

ChatContextWindow AgentChatProductAdapterCore::writingContext(const AgentChatProductRead& read,
                                                              const AgentChatContextFrame& contextFrame) const {
    const auto& turns = contextFrame.window.contextTurns;
    const int64_t maximumPromptWords = std::max<int64_t>(0, policy.promptWordCeiling);
    const int64_t headroom = std::clamp<int64_t>(policy.promptTailWindowHeadroomWordCount, 0, maximumPromptWords);
    const int64_t boundaryWords = !turns.empty() && policy.ongoingRoleBoundary
                                      ? ChatTextCleanup::wordCount(policy.ongoingRoleBoundary->promptLabel())
                                      : 0;
    return {
        .contextTurns = turns,
        .contextFrameID = contextFrame.id,
        .promptTailWindowPolicy = ProductPromptTailWindowPolicy(maximumPromptWords, headroom),
        .userContext = agentChatDraftTailWindow(read.draft, maximumPromptWords, headroom, boundaryWords,
                                                ChatContextWindow::wordCount(turns)),
        .promptContextCharacterLimit = policy.maxPromptContextCharacters,
        .promptContextLineLimit = policy.maxPromptContextLines,
    };
}

ChatProductWritingContract AgentChatProductAdapterCore::chatContract(const AgentChatProductRead& read) const {
    const auto resolution = contextFrameCache->resolveFrame(read.frameInput(), policy);
    contextFrameCache->storeLastReturned(resolution);
    ChatContextWindow context = writingContext(read, resolution.frame);
    return {
        .surfaceID = read.surfaceID,
        .revisionId = read.revisionId,
        .surroundingContextObservationRevision = std::nullopt,
        .contextTurns = std::move(context.contextTurns),
        .contextFrameID = std::move(context.contextFrameID),
        .promptTailWindowPolicy = context.promptTailWindowPolicy,
        .promptContextCharacterLimit = context.promptContextCharacterLimit,
        .promptContextLineLimit = context.promptContextLineLimit,
        .capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly,
        .ongoingRoleBoundary = policy.ongoingRoleBoundary,
        .userContext = std::move(context.userContext),
        .userDraft = read.draft,
    };
}

bool AgentChatProductAdapterCore::contextResolutionAllowsAutocompleteContract(const AgentChatProductRead& read) const {
    const auto resolution = contextFrameCache->resolveFrame(read.frameInput(), policy);
    contextFrameCache->storeLastReturned(resolution);
    return !read.observation.readState().is<SurfaceContextReadState::Unavailable>() || resolution.reused;
}

std::map<std::string, std::string> AgentChatProductAdapterCore::contextRuntimeDiagnosticFields(
    const AgentChatProductRead& read, std::string_view keyPrefix) const {
    const auto resolution = contextFrameCache->diagnosticFrame(read.frameInput(), policy);
    const auto& window = resolution.frame.window;
    auto fields = policy.runtimeDiagnosticFields(window, read.draft, !window.contextTurns.empty(), resolution.frame.id,
                                                 resolution.reused, keyPrefix);
    const std::string prefix(keyPrefix);
    const auto& readState = resolution.observedReadState;
    fields[prefix + "ContextReadState"] = std::string(readStateName(readState));
    fields[prefix + "ContextContinuityProofAvailable"] = readState.continuityProof() ? "true" : "false";
    if (const auto* partial = readState.as<SurfaceContextReadState::Partial>()) {
        fields[prefix + "ContextOmission"] = std::string(name(partial->omission));
    } else if (const auto* unavailable = readState.as<SurfaceContextReadState::Unavailable>()) {
        fields[prefix + "ContextUnavailableReason"] = std::string(name(unavailable->unavailability.reason));
    }
    return fields;
}

}  // namespace corvaline
