#include "Apps/Notes/Product/NotesPlainTextProductAdapter.h"

#include "ProductAdapters/ContextFrameHash.h"

namespace corvaline {

NotesDocumentContextFrame NotesDocumentContextPolicy::rebuiltFrame(std::string_view surfaceID, std::string_view draft) {
    auto [context, userContext] = DocumentContextRules::rebuiltSplit(draft);
    std::string id = stableFrameID(surfaceID, context + userContext);
    return Frame{.surfaceID = std::string(surfaceID),
                 .fullDraft = std::string(draft),
                 .context = std::move(context),
                 .userContext = std::move(userContext),
                 .id = std::move(id)};
}

std::optional<std::string> NotesDocumentContextPolicy::reusedUserContext(const Frame& frame, std::string_view surfaceID,
                                                                         std::string_view draft) {
    return DocumentContextRules::reusedUserContext(frame, surfaceID, draft);
}

std::pair<std::string_view, std::string_view> NotesDocumentContextPolicy::splitCompletedContextAndCurrentParagraph(
    std::string_view draft) {
    return DocumentContextRules::splitCompletedContextAndCurrentParagraph(draft);
}

std::string NotesDocumentContextPolicy::stableFrameID(std::string_view surfaceID, std::string_view initialPrompt) {
    return ContextFrameHash::identifierOfParts("notes:", {surfaceID, initialPrompt});
}

NotesPlainTextProductAdapter::NotesPlainTextProductAdapter()
    : contextFrameCache(std::make_shared<NotesDocumentContextFrameCache>()) {}

PlainTextProductWritingContract NotesPlainTextProductAdapter::plainTextContract(
    const NotesSurfaceProductContract& contract) const {
    return contextFrameCache->contract(contract);
}

PlainTextContextPolicyDiagnostics NotesPlainTextProductAdapter::contextDiagnostics() const {
    return {.contextPolicy = "stableDocumentFrame", .maxTailWords = DocumentContextRules::maximumFrameWordCount};
}

}  // namespace corvaline
