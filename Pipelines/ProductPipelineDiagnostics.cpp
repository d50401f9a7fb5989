#include "Pipelines/ProductPipelineDiagnostics.h"

#include <optional>
#include <utility>

#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/Messages/MessagesChatProductSemantics.h"
#include "ProductAdapters/Slack/SlackChatProductSemantics.h"
#include "ProductAdapters/WhatsApp/WhatsAppChatProductSemantics.h"

namespace corvaline {

namespace {

using Fields = ProductPipelineFields;

std::string length(std::string_view text) { return std::to_string(text::graphemeCount(text)); }
std::string flag(bool value) { return value ? std::string("true") : std::string("false"); }
template <class T>
std::string decimalOrNil(const std::optional<T>& value) {
    return value ? std::to_string(*value) : std::string("nil");
}

// The value a read proved, whole or in part; none otherwise.
template <class V>
const V* provenValue(const SurfaceContextEvidence<V>& evidence) {
    if (const auto* proven = evidence.template as<typename SurfaceContextEvidence<V>::Proven>()) return &proven->value;
    if (const auto* partial = evidence.template as<typename SurfaceContextEvidence<V>::Partial>()) return &partial->value;
    return nullptr;
}
template <class V>
std::optional<V> provenCopy(const SurfaceContextEvidence<V>& evidence) {
    const V* value = provenValue(evidence);
    return value ? std::optional<V>(*value) : std::nullopt;
}

void add(Fields& fields, const Fields& more) { fields.insert(more.begin(), more.end()); }

// The fields every chat writing contract shares, without the texts themselves.
Fields chatWritingFields(const ChatProductWritingContract& contract, std::string_view prefix) {
    int64_t speakerLabels = 0;
    for (const auto& turn : contract.contextTurns) {
        if (turn.role) ++speakerLabels;
    }
    const std::string p(prefix);
    return {
        {p + "surfaceID", contract.surfaceID},
        {p + "revisionId", std::to_string(contract.revisionId)},
        {p + "contextLength", length(contract.context())},
        {p + "contextTurnCount", std::to_string(contract.contextTurns.size())},
        {p + "contextSpeakerLabelCount", std::to_string(speakerLabels)},
        {p + "promptContextCharacterLimit", decimalOrNil(contract.promptContextCharacterLimit)},
        {p + "promptContextLineLimit", decimalOrNil(contract.promptContextLineLimit)},
        {p + "userContextLength", length(contract.userContext)},
        {p + "userDraftLength", length(contract.userDraft)},
    };
}

// Teams and Slack also say which frame and word budget the context used.
void addFrameFields(Fields& fields, const ChatProductWritingContract& contract, std::string_view prefix) {
    const std::string p(prefix);
    fields[p + "contextFrameID"] = contract.contextFrameID.value_or("nil");
    fields[p + "maximumPromptWordCount"] = decimalOrNil(contract.maximumPromptWordCount());
}

Fields handoffFields(std::string_view productSurfaceID, uint64_t productRevision, std::string_view otherSurfaceID,
                     uint64_t otherRevision) {
    return {
        {"handoff.surfaceIDMatches", flag(productSurfaceID == otherSurfaceID)},
        {"handoff.revisionIdMatches", flag(productRevision == otherRevision)},
    };
}

}  // namespace

Fields SurfaceContextEvidenceDiagnostics::fields(const SurfaceContextReadState& state, std::string_view prefix) {
    const std::string p(prefix);
    static constexpr std::string_view caseNames[] = {"notRead", "provenEmpty", "proven", "partial", "unavailable"};
    Fields fields{
        {p + ".readState", std::string(caseNames[state.value.index()])},
        {p + ".continuityProofAvailable", flag(state.continuityProof().has_value())},
    };
    if (const auto* partial = state.as<SurfaceContextReadState::Partial>()) {
        fields[p + ".omission"] = std::string(name(partial->omission));
    }
    if (const auto* unavailable = state.as<SurfaceContextReadState::Unavailable>()) {
        fields[p + ".unavailableReason"] = std::string(name(unavailable->unavailability.reason));
    }
    return fields;
}

Fields PlainTextPipelineSupport::contextDiagnosticFields(std::string_view keyPrefix,
                                                         const PlainTextContextPolicyDiagnostics& diagnostics) {
    const std::string p(keyPrefix);
    return {
        {p + "ContextPolicy", diagnostics.contextPolicy},
        {p + "TailMaxWords", std::to_string(diagnostics.maxTailWords)},
    };
}

// MARK: Slack

Fields SlackPipelineDiagnostics::productFields(const SlackSurfaceProductContract& contract) {
    int64_t blocks = 0;
    int64_t fragments = 0;
    if (const auto* observation = provenValue(contract.contextEvidence)) {
        blocks = static_cast<int64_t>(observation->blocks.size());
        for (const auto& block : observation->blocks) fragments += static_cast<int64_t>(block.rawTextFragments.size());
    }
    Fields fields{
        {"surfaceID", contract.surfaceID},
        {"revisionId", std::to_string(contract.revisionId)},
        {"kind", std::string(name(SlackChatProductSemantics::composeKind(contract)))},
        {"draftLength", length(contract.compose.draft)},
        {"contextBlockCount", std::to_string(blocks)},
        {"contextRawFragmentCount", std::to_string(fragments)},
    };
    add(fields, SurfaceContextEvidenceDiagnostics::fields(contract.contextEvidence, "context"));
    return fields;
}

Fields SlackPipelineDiagnostics::productWritingFields(const ChatProductWritingContract& contract) {
    Fields fields = chatWritingFields(contract, "");
    addFrameFields(fields, contract, "");
    return fields;
}

Fields SlackPipelineDiagnostics::productWritingHandoffFields(const SlackSurfaceProductContract& product,
                                                             const ChatProductWritingContract& productWriting) {
    Fields fields = RuntimePipelineDiagnostics::prefixed(productFields(product), "product");
    add(fields, RuntimePipelineDiagnostics::prefixed(productWritingFields(productWriting), "productWriting"));
    add(fields, handoffFields(product.surfaceID, product.revisionId, productWriting.surfaceID, productWriting.revisionId));
    return fields;
}

Fields SlackPipelineDiagnostics::productSurfaceHandoffFields(const SlackSurfaceProductContract& product,
                                                             const SuggestionSurfaceState& surface) {
    Fields fields = RuntimePipelineDiagnostics::prefixed(productFields(product), "product");
    add(fields, RuntimePipelineDiagnostics::prefixed(RuntimePipelineDiagnostics::surfaceFields(surface), "surface"));
    add(fields, handoffFields(product.surfaceID, product.revisionId, surface.surfaceID, surface.revisionId));
    return fields;
}

// MARK: Teams, Messages, WhatsApp

std::string TeamsPipelineDiagnostics::kindDescription(const TeamsComposeProductKind& kind) { return name(kind); }

Fields TeamsPipelineDiagnostics::productFields(const TeamsSurfaceProductContract& contract) {
    int64_t messages = 0;
    int64_t authored = 0;
    int64_t hostControl = 0;
    if (const auto* transcript = provenValue(contract.contextEvidence)) {
        messages = static_cast<int64_t>(transcript->size());
        for (const auto& message : *transcript) {
            if (message.kind == TeamsTranscriptMessageKind::authored) ++authored;
            if (message.kind == TeamsTranscriptMessageKind::hostControl) ++hostControl;
        }
    }
    Fields fields{
        {"product.surfaceID", contract.surfaceID},
        {"product.revisionId", std::to_string(contract.revisionId)},
        {"product.compose.kind", kindDescription(TeamsChatProductSemantics::composeKind(contract))},
        {"product.compose.draftLength", length(contract.compose.draft)},
        {"product.compose.hasQuotedPrefixEvidence", flag(contract.compose.quotedPrefixEvidence.has_value())},
        {"product.transcript.messageCount", std::to_string(messages)},
        {"product.transcript.authoredCount", std::to_string(authored)},
        {"product.transcript.hostControlCount", std::to_string(hostControl)},
    };
    add(fields, SurfaceContextEvidenceDiagnostics::fields(contract.contextEvidence, "product.context"));
    return fields;
}

Fields TeamsPipelineDiagnostics::productWritingFields(const ChatProductWritingContract& contract) {
    Fields fields = chatWritingFields(contract, "productWriting.");
    addFrameFields(fields, contract, "productWriting.");
    return fields;
}

Fields MessagesPipelineDiagnostics::productFields(const MessagesSurfaceProductContract& contract) {
    const std::optional<MessagesTranscriptSnapshot> transcript = provenCopy(contract.transcriptEvidence);
    const MessagesComposeProductKind kind = MessagesChatProductSemantics::composeKind(contract, transcript);
    const MessagesTranscriptProductProvenance provenance = MessagesChatProductSemantics::transcriptProvenance(transcript);
    const int64_t blocks = transcript ? static_cast<int64_t>(transcript->blocks.size()) : 0;
    int64_t containers = 0;
    if (transcript) {
        for (const auto& block : transcript->blocks) {
            if (block.kind == MessagesTranscriptBlockKind::messageContainer) ++containers;
        }
    }
    const bool replyEvidence = kind == MessagesComposeProductKind::reply &&
                               provenance == MessagesTranscriptProductProvenance::reply && blocks > 0;
    Fields fields{
        {"product.surfaceID", contract.surfaceID},
        {"product.revisionId", std::to_string(contract.revisionId)},
        {"product.compose.kind", std::string(name(kind))},
        {"product.compose.draftLength", length(contract.compose.draft)},
        {"product.transcript.provenance", std::string(name(provenance))},
        {"product.transcript.rawBlockCount", std::to_string(blocks)},
        {"product.transcript.messageContainerCount", std::to_string(containers)},
        {"product.hasReplyTranscriptEvidence", flag(replyEvidence)},
    };
    add(fields, SurfaceContextEvidenceDiagnostics::fields(contract.transcriptEvidence, "product.context"));
    return fields;
}

Fields MessagesPipelineDiagnostics::productWritingFields(const ChatProductWritingContract& contract) {
    return chatWritingFields(contract, "productWriting.");
}

Fields WhatsAppPipelineDiagnostics::productFields(const WhatsAppSurfaceProductContract& contract) {
    const auto* transcript = provenValue(contract.contextEvidence);
    Fields fields{
        {"product.surfaceID", contract.surfaceID},
        {"product.revisionId", std::to_string(contract.revisionId)},
        {"product.compose.kind", std::string(name(WhatsAppChatProductSemantics::composeKind(contract)))},
        {"product.compose.draftLength", length(contract.compose.draft)},
        {"product.compose.transcriptIdentityLength", length(contract.compose.transcriptIdentityEvidence.rawDescription)},
        {"product.transcript.rawBubbleCount", std::to_string(transcript ? transcript->bubbles.size() : 0)},
    };
    add(fields, SurfaceContextEvidenceDiagnostics::fields(contract.contextEvidence, "product.context"));
    return fields;
}

// MARK: Notes, Outlook

Fields NotesPipelineDiagnostics::productFields(const NotesSurfaceProductContract& contract) {
    return {
        {"product.surfaceID", contract.surfaceID},
        {"product.revisionId", std::to_string(contract.revisionId)},
        {"product.userDraftLength", length(contract.userDraft)},
    };
}

Fields NotesPipelineDiagnostics::productWritingFields(const PlainTextProductWritingContract& contract) {
    return {
        {"productWriting.surfaceID", contract.surfaceID},
        {"productWriting.revisionId", std::to_string(contract.revisionId)},
        {"productWriting.contextLength", length(contract.context)},
        {"productWriting.contextBoundaryLength", length(contract.contextBoundary)},
        {"productWriting.contextFrameID", contract.contextFrameID.value_or("nil")},
        {"productWriting.userContextLength", length(contract.userContext)},
        {"productWriting.userDraftLength", length(contract.userDraft)},
    };
}

Fields OutlookPipelineDiagnostics::productFields(const OutlookSurfaceProductContract& contract) {
    const SurfaceContextReadState priorMessage = contract.priorMessageContextEvidence.readState();
    Fields fields{
        {"product.surfaceID", contract.surfaceID},
        {"product.revisionId", std::to_string(contract.revisionId)},
        {"product.userDraftLength", length(contract.userDraft)},
        {"product.subjectLength", length(contract.subjectFieldEvidence.text)},
        {"product.composerOwnershipProof", std::string(name(contract.composerOwnershipProof))},
    };
    // The read state's case name, as the evidence fields spell it.
    Fields evidence = SurfaceContextEvidenceDiagnostics::fields(priorMessage, "priorMessage");
    fields["product.priorMessageReadState"] = evidence["priorMessage.readState"];
    return fields;
}

Fields OutlookPipelineDiagnostics::productWritingFields(const EmailProductWritingContract& contract) {
    return {
        {"productWriting.surfaceID", contract.surfaceID},
        {"productWriting.revisionId", std::to_string(contract.revisionId)},
        {"productWriting.subjectLength", length(contract.subject())},
        {"productWriting.contextLength", length(contract.contextMessage ? contract.contextMessage->body : std::string())},
        {"productWriting.userContextLength", length(contract.userContext)},
        {"productWriting.userDraftLength", length(contract.userDraft)},
    };
}

}  // namespace corvaline
