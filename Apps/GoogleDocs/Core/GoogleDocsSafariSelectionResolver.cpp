#include "Apps/GoogleDocs/Core/GoogleDocsSafariSelectionResolver.h"

#include "Apps/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariTerminalDocumentEndReader.h"

#include <string>

namespace corvaline {

namespace {

using SafariReason = GoogleDocsSafariTerminalDocumentEndRejectionReason;
using Classification = GoogleDocsTerminalBoundaryRejectionClassification;
using Recovery = GoogleDocsTerminalBoundaryCacheRecovery;

}  // namespace

GoogleDocsTerminalBoundaryRejectionClassification GoogleDocsSafariSelectionResolver::classification(
    GoogleDocsSafariTerminalDocumentEndRejectionReason reason) {
    switch (reason) {
        case SafariReason::officeEditingControlUnavailable:
            return Classification{.isRetryable = true, .cacheRecovery = Recovery::invalidateIncompleteOfficeDiscovery};
        case SafariReason::invalidReportedSelection:
        case SafariReason::reportedSelectionNotAtSemanticEnd:
        case SafariReason::unsupportedFocusedRole:
        case SafariReason::unsupportedFocusedDescription:
        case SafariReason::unsupportedOfficeEditingControlRole:
        case SafariReason::officeEditingControlIdentifierMismatch:
        case SafariReason::unsupportedOfficeEditingControlTitle:
        case SafariReason::unsupportedOfficeEditingControlDescription:
        case SafariReason::unsupportedOfficeEditingControlClasses:
        case SafariReason::unsupportedOfficeEditingWindowTitle:
        case SafariReason::unsupportedSemanticGroupRole:
        case SafariReason::semanticFragmentCountUnsupported:
        case SafariReason::unsupportedSemanticFragmentRole:
        case SafariReason::semanticFragmentTextEmpty:
        case SafariReason::unsupportedMarkerGroupRole:
        case SafariReason::markerChildCountUnsupported:
        case SafariReason::unsupportedMarkerLeafRole:
            return Classification{.isRetryable = false, .cacheRecovery = Recovery::none};
        case SafariReason::focusedRoleUnavailable:
        case SafariReason::focusedDescriptionUnavailable:
        case SafariReason::focusedDocumentTextChanged:
        case SafariReason::parentSelectionUnavailable:
        case SafariReason::parentSelectionChanged:
        case SafariReason::officeEditingControlRoleUnavailable:
        case SafariReason::officeEditingControlIdentifierUnavailable:
        case SafariReason::officeEditingControlTitleUnavailable:
        case SafariReason::officeEditingControlDescriptionUnavailable:
        case SafariReason::officeEditingControlClassesUnavailable:
        case SafariReason::officeEditingControlOutsideDocumentWebArea:
        case SafariReason::documentChildrenReadFailed:
        case SafariReason::documentChildrenUnavailable:
        case SafariReason::terminalDirectChildrenUnavailable:
        case SafariReason::semanticGroupRoleUnavailable:
        case SafariReason::semanticFragmentsReadFailed:
        case SafariReason::semanticFragmentsUnavailable:
        case SafariReason::semanticFragmentRoleUnavailable:
        case SafariReason::semanticFragmentValueUnavailable:
        case SafariReason::semanticTextDoesNotMatchRawSuffix:
        case SafariReason::markerGroupRoleUnavailable:
        case SafariReason::markerChildrenReadFailed:
        case SafariReason::markerChildrenUnavailable:
        case SafariReason::markerLeafRoleUnavailable:
        case SafariReason::markerLeafValueUnavailable:
        case SafariReason::markerLeafValueMismatch:
        case SafariReason::markerEditableAncestorUnavailable:
        case SafariReason::markerEditableAncestorMismatch:
        case SafariReason::markerFocusableAncestorUnavailable:
        case SafariReason::markerFocusableAncestorMismatch:
        case SafariReason::documentStateChanged:
        case SafariReason::terminalStructureChanged:
        case SafariReason::officeEditingStructureChanged:
            return Classification{.isRetryable = true, .cacheRecovery = Recovery::none};
    }
    return Classification{};
}

GoogleDocsSelectionResolution GoogleDocsSafariSelectionResolver::resolve(const Candidate& candidate,
                                                                         GoogleDocsTextRange reportedSelectedRange,
                                                                         const AXReading<AXUIElement>& reader) const {
    GoogleDocsSelectionResolution resolution{.reportedSelectedRange = reportedSelectedRange,
                                             .semanticSelectedRange = reportedSelectedRange,
                                             .placementDocumentContext = GoogleDocsPlacementDocumentContext::hostDefault()};
    auto raw = caretDocumentText(resolution, candidate, reader);
    if (!raw) return resolution;
    const GoogleDocsTextRange caret{reportedSelectedRange.location, 0};
    resolution.semanticSelectedRange = caret;
    const auto marker = GoogleDocsTerminalMarkerParser::parse(*raw);
    if (!marker) {
        resolution.terminalBoundaryRead = GoogleDocsTerminalBoundaryRead::notPresent();
        resolution.rawAXDocumentText = std::move(raw);
        return resolution;
    }
    const auto read = GoogleDocsSafariTerminalDocumentEndReader::read(candidate, *raw, *marker, caret, reader);
    if (const auto* proven = read.as<GoogleDocsSafariTerminalDocumentEndRead::Proven>()) {
        const auto& proof = proven->proof;
        resolution.adopt(proof, {
                                    {"officeEditingShape", "flatButton"},
                                    {"markerIdentifier", proof.markerIdentifier},
                                    {"markerSeparatorUTF16Length", std::to_string(proof.markerSeparatorUTF16Length)},
                                    {"documentDirectChildCount", std::to_string(proof.documentDirectChildCount)},
                                    {"semanticFragmentCount", std::to_string(proof.semanticFragmentCount)},
                                    {"semanticGroupUTF16Length", std::to_string(proof.semanticGroupUTF16Length)},
                                });
    } else {
        const auto reason = read.as<GoogleDocsSafariTerminalDocumentEndRead::Rejected>()->rejection.reason;
        const auto kind = classification(reason);
        resolution.terminalBoundaryRead = GoogleDocsTerminalBoundaryRead::rejected(GoogleDocsTerminalBoundaryRejection{
            .diagnosticReason = std::string(name(reason)), .isRetryable = kind.isRetryable, .cacheRecovery = kind.cacheRecovery});
    }
    resolution.rawAXDocumentText = std::move(raw);
    return resolution;
}

}  // namespace corvaline
