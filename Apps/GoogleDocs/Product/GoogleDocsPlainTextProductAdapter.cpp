#include "Apps/GoogleDocs/Product/GoogleDocsPlainTextProductAdapter.h"

#include "ProductAdapters/ContextFrameHash.h"

namespace corvaline {

GoogleDocsDocumentContextFrame GoogleDocsDocumentContextPolicy::rebuiltFrame(std::string_view surfaceID, std::string_view draft) {
    auto [context, userContext] = DocumentContextRules::rebuiltSplit(draft);
    std::string id = stableFrameID(surfaceID, context);
    return Frame{.surfaceID = std::string(surfaceID),
                 .fullDraft = std::string(draft),
                 .context = std::move(context),
                 .userContext = std::move(userContext),
                 .id = std::move(id)};
}

std::optional<std::string> GoogleDocsDocumentContextPolicy::reusedUserContext(const Frame& frame, std::string_view surfaceID,
                                                                              std::string_view draft) {
    return DocumentContextRules::reusedUserContext(frame, surfaceID, draft);
}

std::pair<std::string_view, std::string_view> GoogleDocsDocumentContextPolicy::splitCompletedContextAndCurrentParagraph(
    std::string_view draft) {
    return DocumentContextRules::splitCompletedContextAndCurrentParagraph(draft);
}

std::string GoogleDocsDocumentContextPolicy::stableFrameID(std::string_view surfaceID, std::string_view context) {
    return ContextFrameHash::identifierOfParts("google-docs:", {surfaceID, context});
}

GoogleDocsPlainTextProductAdapter::GoogleDocsPlainTextProductAdapter()
    : contextFrameCache(std::make_shared<GoogleDocsDocumentContextFrameCache>()) {}

PlainTextProductWritingContract GoogleDocsPlainTextProductAdapter::plainTextContract(
    const GoogleDocsSurfaceProductContract& contract) const {
    return contextFrameCache->contract(contract);
}

PlainTextContextPolicyDiagnostics GoogleDocsPlainTextProductAdapter::contextDiagnostics() const {
    return {.contextPolicy = "stableDocumentFrame", .maxTailWords = DocumentContextRules::maximumFrameWordCount};
}

}  // namespace corvaline
