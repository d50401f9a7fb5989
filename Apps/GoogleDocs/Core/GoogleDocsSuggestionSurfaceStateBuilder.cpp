#include "Apps/GoogleDocs/Core/GoogleDocsSuggestionSurfaceStateBuilder.h"

#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"

namespace corvaline {

namespace {

// The normalized surface identifier when the facts can be served.
std::optional<std::string> servableSurfaceID(const GoogleDocsComposeFacts& facts) {
    auto surfaceID = SurfaceAdapterSurfaceID::normalized(facts.surfaceID);
    if (!surfaceID) return std::nullopt;
    if (facts.userDraft.empty() || !facts.accessibilityProof.hasRequiredEditorAccessibility ||
        !facts.selectedRange.isCaret() || !isSupportedDocumentEnd(facts.boundaryKind)) {
        return std::nullopt;
    }
    return surfaceID;
}

bool isUsableBaseDraft(const std::optional<std::string>& baseDraft, const std::string& draft) {
    return baseDraft && !text::trimmingWhiteSpaceAndNewlines(*baseDraft).empty() &&
           SuggestionTextBytes::hasPrefix(draft, *baseDraft);
}

}  // namespace

std::optional<SuggestionSurfaceState> GoogleDocsSuggestionSurfaceStateBuilder::build(const GoogleDocsComposeFacts& facts) {
    auto surfaceID = servableSurfaceID(facts);
    if (!surfaceID) return std::nullopt;
    const bool live = facts.draftSource == GoogleDocsDraftSource::verifiedAXDocumentText;
    return SuggestionSurfaceState{
        .surfaceID = std::move(*surfaceID),
        .revisionId = facts.revisionId,
        .surroundingContextObservationRevision = std::nullopt,
        .draft = facts.userDraft,
        .placementReadiness = facts.placementReadiness,
        .canInject = true,
        .proofKind = live ? SuggestionSurfaceProofKind::live : SuggestionSurfaceProofKind::projected,
        .projectionBaseDraft = live ? std::nullopt : std::optional<std::string>(projectionBaseDraft(facts)),
    };
}

std::string GoogleDocsSuggestionSurfaceStateBuilder::projectionBaseDraft(const GoogleDocsComposeFacts& facts) {
    if (isUsableBaseDraft(facts.verifiedProjectionBaseDraft, facts.userDraft)) return *facts.verifiedProjectionBaseDraft;
    if (isUsableBaseDraft(facts.inputBufferBaseDraft, facts.userDraft)) return *facts.inputBufferBaseDraft;
    return facts.userDraft;
}

std::optional<GoogleDocsSurfaceProductContract> GoogleDocsSurfaceProductContractBuilder::build(
    const GoogleDocsComposeFacts& facts) {
    auto surfaceID = servableSurfaceID(facts);
    if (!surfaceID) return std::nullopt;
    return GoogleDocsSurfaceProductContract{.surfaceID = std::move(*surfaceID),
                                            .revisionId = facts.revisionId,
                                            .browserKind = facts.browserKind,
                                            .pageURL = facts.pageURL,
                                            .userDraft = facts.userDraft,
                                            .draftSource = facts.draftSource};
}

std::map<std::string, std::string> GoogleDocsSurfaceDiagnostics::safariIgnoredFontSizeProofDiagnosticFields(
    std::string_view ignoredReason, std::string_view surfaceID) {
    return {{"result", "ignored"}, {"ignoredReason", std::string(ignoredReason)}, {"surfaceID", std::string(surfaceID)}};
}

}  // namespace corvaline
