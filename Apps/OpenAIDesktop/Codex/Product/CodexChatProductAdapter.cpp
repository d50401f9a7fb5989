#include "Apps/OpenAIDesktop/Codex/Product/CodexChatProductAdapter.h"

#include <algorithm>
#include <utility>

#include "ProductAdapters/ChatTextCleanup.h"

namespace corvaline {

namespace {

AgentChatContextPolicy codexPolicy(std::shared_ptr<const ChatPromptSerializationMeasuring> measurer,
                                   std::string contextPolicy, int64_t headroom, int64_t contextWordBudget,
                                   int64_t maximumCharacters, int64_t maximumLines) {
    AgentChatContextPolicy policy{
        .promptWordCeiling = 190,
        .promptTailWindowHeadroomWordCount = headroom,
        .maxEarlierUserWords = 20,
        .maxEarlierAgentWords = 30,
        .maxLastUserWords = 60,
        .maxLastAgentWords = 32,
        .contextWordBudget = contextWordBudget,
        .maxPromptContextCharacters = maximumCharacters,
        .maxPromptContextLines = maximumLines,
        .ongoingRoleBoundary = ChatProductParticipantRole::user(),
        .projectionStrategy = AgentChatContextProjectionStrategy::edgePreservingCompleteUnits,
        .promptSerializationMeasurer = std::move(measurer),
        .diagnostics = {},
    };
    policy.diagnostics = AgentChatContextPolicy::makeDiagnostics(std::move(contextPolicy), policy);
    return policy;
}

}  // namespace

CodexAutocompleteContractAvailability CodexAutocompleteContractAvailability::transcriptUnavailable(
    SurfaceContextUnavailableReason reason) {
    return {TranscriptUnavailable{reason}};
}

CodexAutocompleteContractAvailability CodexAutocompleteContractAvailability::available() { return {Available{}}; }

std::optional<std::string> CodexAutocompleteContractAvailability::diagnosticReason() const {
    if (const auto* unavailable = as<TranscriptUnavailable>()) return std::string(name(unavailable->reason));
    return std::nullopt;
}

CodexChatProductAdapter::CodexChatProductAdapter(
    std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer)
    : agentChatAdapter(codexPolicy(promptSerializationMeasurer, "codexSemanticContextV10", 24, 56, 336, 5)),
      annotationContextCache(std::make_shared<CodexAnnotationContextCache>()),
      promptSerializationMeasurer(std::move(promptSerializationMeasurer)),
      promptTailWindowHeadroomWordCount(agentChatAdapter.policy().promptTailWindowHeadroomWordCount) {}

CodexChatProductAdapter::CodexChatProductAdapter(
    std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer,
    int64_t evaluationContextWordBudget, int64_t evaluationMaximumContextCharacters,
    int64_t evaluationMaximumContextLines, std::optional<int64_t> evaluationPromptTailWindowHeadroomWordCount)
    : agentChatAdapter(codexPolicy(promptSerializationMeasurer, "codexQualityEvaluation",
                                   std::clamp<int64_t>(evaluationPromptTailWindowHeadroomWordCount.value_or(24), 0, 190),
                                   std::max<int64_t>(0, evaluationContextWordBudget),
                                   std::max<int64_t>(0, evaluationMaximumContextCharacters),
                                   std::max<int64_t>(0, evaluationMaximumContextLines))),
      annotationContextCache(std::make_shared<CodexAnnotationContextCache>()),
      promptSerializationMeasurer(std::move(promptSerializationMeasurer)),
      promptTailWindowHeadroomWordCount(agentChatAdapter.policy().promptTailWindowHeadroomWordCount) {}

ChatProductWritingContract CodexChatProductAdapter::chatContract(const CodexSurfaceProductContract& contract) const {
    if (const auto* comment = contract.compose.writingTarget.as<CodexWritingTarget::ResponseAnnotationComment>()) {
        return annotationCommentContract(contract, comment->context);
    }
    return agentChatAdapter.chatContract(contract);
}

CodexAutocompleteContractAvailability CodexChatProductAdapter::autocompleteContractAvailability(
    const CodexSurfaceProductContract& contract) const {
    if (contract.compose.writingTarget.is<CodexWritingTarget::ResponseAnnotationComment>()) {
        return CodexAutocompleteContractAvailability::available();
    }
    const auto* unavailable = contract.transcriptEvidence.as<SurfaceContextReadState::Unavailable>();
    if (!unavailable) return CodexAutocompleteContractAvailability::available();
    // Only a frame kept on an equal continuity proof lets an unread transcript through.
    if (agentChatAdapter.contextResolutionAllowsAutocompleteContract(contract)) {
        return CodexAutocompleteContractAvailability::available();
    }
    return CodexAutocompleteContractAvailability::transcriptUnavailable(unavailable->unavailability.reason);
}

std::map<std::string, std::string> CodexChatProductAdapter::contextRuntimeDiagnosticFields(
    const CodexSurfaceProductContract& contract) const {
    if (const auto* comment = contract.compose.writingTarget.as<CodexWritingTarget::ResponseAnnotationComment>()) {
        return annotationDiagnosticFields(contract, comment->context);
    }
    auto fields = agentChatAdapter.contextRuntimeDiagnosticFields(contract, "codex");
    fields["codex.writingTarget"] = "taskComposer";
    return fields;
}

template class CaseVariant<
    CodexAutocompleteContractAvailability::TranscriptUnavailable,
    CodexAutocompleteContractAvailability::Available>;

}  // namespace corvaline
