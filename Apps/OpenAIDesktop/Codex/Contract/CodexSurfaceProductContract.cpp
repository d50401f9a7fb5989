#include "Apps/OpenAIDesktop/Codex/Contract/CodexSurfaceProductContract.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

bool CodexUserTurn::Text::operator==(const Text& other) const { return contract_fields::equal(text, other.text); }

CodexUserTurn CodexUserTurn::text(std::string sentText) { return {Text{std::move(sentText)}}; }

CodexUserTurn CodexUserTurn::responseAnnotations(CodexResponseAnnotations annotations) {
    return {ResponseAnnotations{annotations}};
}

std::optional<std::string> CodexUserTurn::text() const {
    if (const auto* turn = as<Text>()) return turn->text;
    return std::nullopt;
}

bool CodexResponseAnnotationCommentContext::operator==(const CodexResponseAnnotationCommentContext& other) const {
    return contract_fields::allEqual(std::tie(annotationIdentity, selectedExcerpt, selectedExcerptUTF16Range,
                                              originatingUserTurn, originatingAssistantMessage, sourceSelectionIdentity),
                                     std::tie(other.annotationIdentity, other.selectedExcerpt,
                                              other.selectedExcerptUTF16Range, other.originatingUserTurn,
                                              other.originatingAssistantMessage, other.sourceSelectionIdentity));
}

CodexWritingTarget CodexWritingTarget::taskComposer() { return {TaskComposer{}}; }

CodexWritingTarget CodexWritingTarget::responseAnnotationComment(CodexResponseAnnotationCommentContext context) {
    return {ResponseAnnotationComment{std::move(context)}};
}

bool CodexComposeSnapshot::operator==(const CodexComposeSnapshot& other) const {
    return contract_fields::allEqual(std::tie(draft, writingTarget), std::tie(other.draft, other.writingTarget));
}

bool CodexAgentMessageUnit::operator==(const CodexAgentMessageUnit& other) const {
    return contract_fields::allEqual(std::tie(text, kind), std::tie(other.text, other.kind));
}

std::string_view name(CodexAgentMessageUnit::Kind kind) {
    switch (kind) {
        case CodexAgentMessageUnit::Kind::content: return "content";
        case CodexAgentMessageUnit::Kind::heading: return "heading";
    }
    return {};
}

bool CodexTranscriptExchange::operator==(const CodexTranscriptExchange& other) const {
    return contract_fields::allEqual(std::tie(userTurn, agentMessage, agentMessageUnits),
                                     std::tie(other.userTurn, other.agentMessage, other.agentMessageUnits));
}

bool CodexSurfaceProductContract::operator==(const CodexSurfaceProductContract& other) const {
    return contract_fields::allEqual(std::tie(surfaceID, revisionId, compose, transcriptEvidence),
                                     std::tie(other.surfaceID, other.revisionId, other.compose, other.transcriptEvidence));
}

template class CaseVariant<CodexUserTurn::Text, CodexUserTurn::ResponseAnnotations>;
template class CaseVariant<CodexWritingTarget::TaskComposer, CodexWritingTarget::ResponseAnnotationComment>;

}  // namespace corvaline
