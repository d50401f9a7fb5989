#include "Apps/Notes/Diagnostics/NotesPipelineDiagnostics.h"

#include <string>

namespace corvaline {

namespace {

using Fields = ProductPipelineFields;
using ProductPipelineFieldText::length;

}  // namespace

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

}  // namespace corvaline
