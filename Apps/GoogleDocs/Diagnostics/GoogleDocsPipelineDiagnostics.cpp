#include "Apps/GoogleDocs/Diagnostics/GoogleDocsPipelineDiagnostics.h"

#include <string>
#include <string_view>

namespace corvaline {

namespace {

using Fields = ProductPipelineFields;
using ProductPipelineFieldText::length;

}  // namespace

Fields GoogleDocsPipelineDiagnostics::productFields(const GoogleDocsSurfaceProductContract& contract) {
    return {
        {"product.surfaceID", contract.surfaceID},
        {"product.revisionId", std::to_string(contract.revisionId)},
        {"product.browserKind", std::string(name(contract.browserKind))},
        {"product.pageURLLength", length(contract.pageURL)},
        {"product.userDraftLength", length(contract.userDraft)},
        {"product.draftSource", std::string(name(contract.draftSource))},
    };
}

Fields GoogleDocsPipelineDiagnostics::productWritingFields(const PlainTextProductWritingContract& contract) {
    return {
        {"productWriting.surfaceID", contract.surfaceID},
        {"productWriting.revisionId", std::to_string(contract.revisionId)},
        {"productWriting.contextLength", length(contract.context)},
        {"productWriting.contextFrameID", contract.contextFrameID.value_or("nil")},
        {"productWriting.userContextLength", length(contract.userContext)},
        {"productWriting.userDraftLength", length(contract.userDraft)},
    };
}

}  // namespace corvaline
