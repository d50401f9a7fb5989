#include "Apps/Gmail/Extraction/GmailComposeFacts.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"

namespace corvaline {

std::string_view name(GmailDraftBoundaryProof proof) {
    switch (proof) {
        case GmailDraftBoundaryProof::structurallyEmpty: return "structurallyEmpty";
        case GmailDraftBoundaryProof::bodyValueEnd: return "bodyValueEnd";
        case GmailDraftBoundaryProof::safariTrailingAXWhitespaceArtifact: return "safariTrailingAXWhitespaceArtifact";
        case GmailDraftBoundaryProof::chromeDirectChildrenBoundary: return "chromeDirectChildrenBoundary";
    }
    return "structurallyEmpty";
}

const std::set<std::string>& GmailComposerPresentationResolver::baselineComposerClasses() {
    static const std::set<std::string> classes{"Am", "aiL", "Al", "editable", "LW-avf", "tS-tW"};
    return classes;
}

GmailComposerPresentationResolver::Resolution GmailComposerPresentationResolver::resolve(
    const std::vector<std::string>& composerDOMClasses) {
    const std::set<std::string> classes(composerDOMClasses.begin(), composerDOMClasses.end());
    for (const auto& baseline : baselineComposerClasses()) {
        if (!classes.count(baseline)) return {GmailComposerPresentation::unknown, "composerClassProofMissing"};
    }
    if (classes.count("aO9")) return {GmailComposerPresentation::inlineResponse, "inlineResponseComposerClass"};
    return {GmailComposerPresentation::standalone, "standaloneComposerClassSet"};
}

bool GmailSuggestionSurfaceStateBuilder::passesSurfaceGates(const GmailComposeFacts& facts) {
    return SurfaceAdapterSurfaceID::normalized(facts.surfaceID) && facts.draftBoundaryProof &&
           facts.selectedRange.length == 0 &&
           facts.selectedRange.location == static_cast<int64_t>(text::utf16Length(facts.userDraft));
}

std::optional<SuggestionSurfaceState> GmailSuggestionSurfaceStateBuilder::build(const GmailComposeFacts& facts) {
    if (!passesSurfaceGates(facts)) return std::nullopt;
    return SuggestionSurfaceState{.surfaceID = *SurfaceAdapterSurfaceID::normalized(facts.surfaceID),
                                  .revisionId = facts.revisionId,
                                  .surroundingContextObservationRevision = facts.surroundingContextObservationRevision,
                                  .draft = facts.userDraft,
                                  .placementReadiness = SuggestionPlacementReadiness::forPlacement(facts.placement),
                                  .canInject = true,
                                  .proofKind = SuggestionSurfaceProofKind::live,
                                  .projectionBaseDraft = std::nullopt};
}

}  // namespace corvaline
