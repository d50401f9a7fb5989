#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHost.h"

#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSelectionResolution.h"

namespace corvaline {

std::string_view name(GoogleDocsFocusedEditableDiscoveryPolicy policy) {
    switch (policy) {
        case GoogleDocsFocusedEditableDiscoveryPolicy::boundedFocusedAncestryWithTerminalOwnership:
            return "boundedFocusedAncestryWithTerminalOwnership";
        case GoogleDocsFocusedEditableDiscoveryPolicy::focusedWindow: return "focusedWindow";
    }
    return {};
}

std::string_view name(GoogleDocsCandidateCacheMode mode) {
    switch (mode) {
        case GoogleDocsCandidateCacheMode::disabled: return "disabled";
        case GoogleDocsCandidateCacheMode::reusable: return "reusable";
    }
    return {};
}

std::string_view name(GoogleDocsCachedCandidateValidation validation) {
    switch (validation) {
        case GoogleDocsCachedCandidateValidation::domIdentifiedEditorStructure: return "domIdentifiedEditorStructure";
        case GoogleDocsCachedCandidateValidation::focusedDocumentTextAreaStructure:
            return "focusedDocumentTextAreaStructure";
    }
    return {};
}

std::string_view name(GoogleDocsProjectionReadMode mode) {
    switch (mode) {
        case GoogleDocsProjectionReadMode::projected: return "projected";
        case GoogleDocsProjectionReadMode::authoritative: return "authoritative";
    }
    return {};
}

std::string_view name(GoogleDocsSurfaceTruthMode mode) {
    switch (mode) {
        case GoogleDocsSurfaceTruthMode::authoritativeReconciliation: return "authoritativeReconciliation";
        case GoogleDocsSurfaceTruthMode::selectionAnchoredProjection: return "selectionAnchoredProjection";
    }
    return {};
}

GoogleDocsProjectionReadMode projectionReadMode(GoogleDocsSurfaceTruthMode mode,
                                                const GoogleDocsScopedInputBuffer& inputBuffer) {
    if (mode == GoogleDocsSurfaceTruthMode::selectionAnchoredProjection && inputBuffer.projectedSelectionProof()) {
        return GoogleDocsProjectionReadMode::projected;
    }
    return GoogleDocsProjectionReadMode::authoritative;
}

std::string_view name(GoogleDocsInjectionMode mode) {
    switch (mode) {
        case GoogleDocsInjectionMode::unsupported: return "unsupported";
        case GoogleDocsInjectionMode::exactHostProjection: return "exactHostProjection";
    }
    return {};
}

std::string_view name(GoogleDocsCandidateAccessRead read) {
    switch (read) {
        case GoogleDocsCandidateAccessRead::liveFactsRead: return "liveFactsRead";
        case GoogleDocsCandidateAccessRead::suggestionSurfaceRead: return "suggestionSurfaceRead";
        case GoogleDocsCandidateAccessRead::suggestionSurfaceState: return "suggestionSurfaceState";
        case GoogleDocsCandidateAccessRead::accessibilityReadiness: return "accessibilityReadiness";
        case GoogleDocsCandidateAccessRead::inputBufferTrackingProof: return "inputBufferTrackingProof";
        case GoogleDocsCandidateAccessRead::placementProof: return "placementProof";
    }
    return {};
}

std::string_view name(GoogleDocsCandidateAccessRoute route) {
    switch (route) {
        case GoogleDocsCandidateAccessRoute::cachedCandidateOnly: return "cachedCandidateOnly";
        case GoogleDocsCandidateAccessRoute::cachedCandidateThenDiscovery: return "cachedCandidateThenDiscovery";
        case GoogleDocsCandidateAccessRoute::freshDiscovery: return "freshDiscovery";
    }
    return {};
}

std::optional<std::string> GoogleDocsSelectionResolving::caretDocumentText(GoogleDocsSelectionResolution& resolution,
                                                                           const Candidate& candidate,
                                                                           const AXReading<AXUIElement>& reader) {
    if (!resolution.reportedSelectedRange.isCaret()) {
        resolution.refuse("invalidReportedSelection", false);
        return std::nullopt;
    }
    auto raw = GoogleDocsDraftExtractor::directFocusedDocumentTextRead(candidate, reader).rawValue();
    if (!raw) resolution.refuse("rawDocumentTextUnavailable", true);
    return raw;
}

namespace {

GoogleDocsCandidateAccessRoute chromeRoute(GoogleDocsCandidateAccessRead read,
                                           const GoogleDocsScopedInputBuffer& inputBuffer) {
    const bool cachedStructureOnly = inputBuffer.truthScopeID().has_value() &&
                                     inputBuffer.surfaceReadIntent() == GoogleDocsSurfaceReadIntent::cachedStructureOnly;
    switch (read) {
        case GoogleDocsCandidateAccessRead::liveFactsRead:
            return cachedStructureOnly ? GoogleDocsCandidateAccessRoute::cachedCandidateOnly
                                       : GoogleDocsCandidateAccessRoute::cachedCandidateThenDiscovery;
        case GoogleDocsCandidateAccessRead::suggestionSurfaceRead: {
            const bool continuesJournal =
                inputBuffer.surfaceID().has_value() || inputBuffer.baseDraft().has_value() || !inputBuffer.text().empty();
            return continuesJournal || cachedStructureOnly ? GoogleDocsCandidateAccessRoute::cachedCandidateOnly
                                                           : GoogleDocsCandidateAccessRoute::freshDiscovery;
        }
        case GoogleDocsCandidateAccessRead::suggestionSurfaceState:
        case GoogleDocsCandidateAccessRead::accessibilityReadiness:
        case GoogleDocsCandidateAccessRead::inputBufferTrackingProof:
            return GoogleDocsCandidateAccessRoute::freshDiscovery;
        case GoogleDocsCandidateAccessRead::placementProof: return GoogleDocsCandidateAccessRoute::cachedCandidateOnly;
    }
    return GoogleDocsCandidateAccessRoute::freshDiscovery;
}

GoogleDocsCandidateAccessRoute safariRoute(GoogleDocsCandidateAccessRead read) {
    switch (read) {
        case GoogleDocsCandidateAccessRead::liveFactsRead:
        case GoogleDocsCandidateAccessRead::suggestionSurfaceRead:
        case GoogleDocsCandidateAccessRead::suggestionSurfaceState:
            return GoogleDocsCandidateAccessRoute::cachedCandidateThenDiscovery;
        case GoogleDocsCandidateAccessRead::accessibilityReadiness:
        case GoogleDocsCandidateAccessRead::inputBufferTrackingProof:
            return GoogleDocsCandidateAccessRoute::freshDiscovery;
        case GoogleDocsCandidateAccessRead::placementProof: return GoogleDocsCandidateAccessRoute::cachedCandidateOnly;
    }
    return GoogleDocsCandidateAccessRoute::freshDiscovery;
}

}  // namespace

GoogleDocsFocusedEditableDiscoveryPolicy GoogleDocsCandidateAccess::discoveryPolicy() const {
    return browser_ == GoogleDocsBrowserKind::safari
               ? GoogleDocsFocusedEditableDiscoveryPolicy::focusedWindow
               : GoogleDocsFocusedEditableDiscoveryPolicy::boundedFocusedAncestryWithTerminalOwnership;
}

GoogleDocsCachedCandidateValidation GoogleDocsCandidateAccess::cachedCandidateValidation() const {
    return browser_ == GoogleDocsBrowserKind::safari ? GoogleDocsCachedCandidateValidation::focusedDocumentTextAreaStructure
                                                     : GoogleDocsCachedCandidateValidation::domIdentifiedEditorStructure;
}

GoogleDocsCandidateAccessRoute GoogleDocsCandidateAccess::candidateAccessRoute(
    GoogleDocsCandidateAccessRead read, const GoogleDocsScopedInputBuffer& inputBuffer) const {
    return browser_ == GoogleDocsBrowserKind::safari ? safariRoute(read) : chromeRoute(read, inputBuffer);
}

}  // namespace corvaline
