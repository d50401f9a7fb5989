#include "Application/Runtime/ProductPipelines/ProductPipelineDiagnostics.h"

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

namespace {

using Fields = ProductPipelineFields;
using ProductPipelineFieldText::flag;

}  // namespace

namespace ProductPipelineFieldText {

std::string length(std::string_view text) { return std::to_string(text::graphemeCount(text)); }
std::string flag(bool value) { return value ? std::string("true") : std::string("false"); }

void add(Fields& fields, const Fields& more) { fields.insert(more.begin(), more.end()); }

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

}  // namespace ProductPipelineFieldText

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

}  // namespace corvaline
