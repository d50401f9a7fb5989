#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsDraftRead.h"

#include "SuggestionHandoff/SuggestionTextBytes.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTextNormalization.h"

#include <algorithm>

namespace corvaline {

std::string_view name(GoogleDocsDraftExtractionPolicy policy) {
    switch (policy) {
        case GoogleDocsDraftExtractionPolicy::selectionAnchoredProjection: return "selectionAnchoredProjection";
        case GoogleDocsDraftExtractionPolicy::authoritativeReconciliation: return "authoritativeReconciliation";
    }
    return "selectionAnchoredProjection";
}

bool GoogleDocsDraftRead::operator==(const GoogleDocsDraftRead& other) const {
    return SuggestionTextBytes::equals(rawAXDocumentText, other.rawAXDocumentText) &&
           isAuthoritativelyEmptyDocument == other.isAuthoritativelyEmptyDocument &&
           documentTextSource == other.documentTextSource && documentTextAreaLength == other.documentTextAreaLength &&
           staticFragmentTextLength == other.staticFragmentTextLength &&
           staticFragmentCount == other.staticFragmentCount &&
           SuggestionTextBytes::equals(inputBuffer, other.inputBuffer) &&
           SuggestionTextBytes::equals(verifiedProjectionBaseDraft, other.verifiedProjectionBaseDraft) &&
           SuggestionTextBytes::equals(userDraft, other.userDraft) && source == other.source;
}

bool GoogleDocsDraftProjectionValidation::verifiedAXSupersedesInputBuffer(
    std::string_view verifiedDraft, bool hasExactCaretOffset, std::string_view liveBuffer,
    const std::optional<std::string>& inputBufferBaseDraft, bool inputBufferIsAppendOnlySinceBaseDraft) {
    if (!hasExactCaretOffset || !inputBufferIsAppendOnlySinceBaseDraft || liveBuffer.empty()) return false;
    if (!inputBufferBaseDraft || inputBufferBaseDraft->empty() || verifiedDraft.empty()) return false;
    if (SuggestionTextBytes::equals(verifiedDraft, *inputBufferBaseDraft)) return false;
    const auto rest = SuggestionTextBytes::droppingPrefix(*inputBufferBaseDraft, verifiedDraft);
    return rest && !rest->empty() && SuggestionTextBytes::hasPrefix(*rest, liveBuffer);
}

bool GoogleDocsDraftProjectionValidation::verifiedAXMatchesDestructiveProjection(
    const std::optional<std::string>& verifiedDraft, std::string_view liveBuffer,
    const std::optional<std::string>& inputBufferBaseDraft) {
    if (!verifiedDraft) return false;
    return normalizedVerifiedAXMatchesDestructiveProjection(
        GoogleDocsTextNormalization::normalized(*verifiedDraft), liveBuffer,
        GoogleDocsTextNormalization::normalized(inputBufferBaseDraft.value_or(std::string())));
}

bool GoogleDocsDraftProjectionValidation::normalizedVerifiedAXMatchesDestructiveProjection(
    std::string_view normalizedVerifiedDraft, std::string_view liveBuffer, std::string_view normalizedBaseDraft) {
    std::string stripped(liveBuffer);
    std::erase(stripped, '\0');
    const std::string expected = std::string(normalizedBaseDraft) + stripped;
    return SuggestionTextBytes::equals(normalizedVerifiedDraft, expected);
}

}  // namespace corvaline
