#include "Apps/GoogleDocs/Core/GoogleDocsChromeSelectionResolver.h"

#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalDocumentEndReader.h"
#include "Apps/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextNormalization.h"
#include "Platform/Core/UnicodeText.h"

#include <string>

namespace corvaline {

namespace {

using ChromeReason = GoogleDocsChromeTerminalDocumentEndRejectionReason;
using Classification = GoogleDocsTerminalBoundaryRejectionClassification;
using Recovery = GoogleDocsTerminalBoundaryCacheRecovery;

// The normalized text before a caret at `location`, with the caret at its end; unavailable when
// the caret lies outside the raw text.
GoogleDocsPlacementDocumentContext verifiedContext(std::string_view raw, int64_t location,
                                                   std::optional<std::string> marker) {
    const auto prefix = GoogleDocsAXTextAnchor::rawCaretPrefix(raw, {location, 0});
    if (!prefix) return GoogleDocsPlacementDocumentContext::unavailable();
    std::string text = GoogleDocsTextNormalization::normalized(*prefix);
    const auto length = static_cast<int64_t>(text::utf16Length(text));
    return GoogleDocsPlacementDocumentContext::verifiedDocument(std::move(text), {length, 0}, std::move(marker));
}

}  // namespace

std::optional<GoogleDocsTerminalBoundaryRejectionClassification> GoogleDocsChromeSelectionResolver::classification(
    GoogleDocsChromeTerminalDocumentEndRejectionReason reason) {
    switch (reason) {
        case ChromeReason::invalidReportedSelection:
        case ChromeReason::reportedSelectionAfterSemanticEnd:
        case ChromeReason::unsupportedOfficeEditingControlRole:
        case ChromeReason::unsupportedOfficeEditingControlDescription:
        case ChromeReason::officeEditingControlChildCountUnsupported:
        case ChromeReason::unsupportedOfficeEditingGroupRole:
        case ChromeReason::officeEditingGroupChildCountUnsupported:
        case ChromeReason::unsupportedOfficeEditingLeafRole:
        case ChromeReason::unsupportedOfficeEditingFileExtension:
        case ChromeReason::unsupportedMarkerGroupRole:
        case ChromeReason::markerGroupSelectionUnsupported:
        case ChromeReason::markerChildCountUnsupported:
        case ChromeReason::unsupportedMarkerLeafRole:
        case ChromeReason::markerLeafValueMismatch:
        case ChromeReason::markerLeafSelectionUnsupported:
        case ChromeReason::unsupportedSemanticGroupRole:
        case ChromeReason::semanticFragmentCountUnsupported:
        case ChromeReason::unsupportedSemanticFragmentRole:
        case ChromeReason::semanticFragmentLengthOverflow:
        case ChromeReason::semanticFragmentTextEmpty:
            return Classification{.isRetryable = false, .cacheRecovery = Recovery::none};
        case ChromeReason::officeEditingControlUnavailable:
            return Classification{.isRetryable = true, .cacheRecovery = Recovery::invalidateIncompleteOfficeDiscovery};
        case ChromeReason::officeEditingControlRoleUnavailable:
        case ChromeReason::officeEditingControlIdentifierUnavailable:
        case ChromeReason::officeEditingControlIdentifierMismatch:
        case ChromeReason::officeEditingControlDescriptionUnavailable:
        case ChromeReason::officeEditingControlChildrenReadFailed:
        case ChromeReason::officeEditingControlChildrenUnavailable:
        case ChromeReason::officeEditingGroupRoleUnavailable:
        case ChromeReason::officeEditingGroupChildrenReadFailed:
        case ChromeReason::officeEditingGroupChildrenUnavailable:
        case ChromeReason::officeEditingLeafRoleUnavailable:
        case ChromeReason::officeEditingFileExtensionUnavailable:
        case ChromeReason::officeEditingControlRereadUnavailable:
        case ChromeReason::officeEditingStructureChanged:
        case ChromeReason::officeEditingFileExtensionChanged:
            return Classification{.isRetryable = true, .cacheRecovery = Recovery::invalidateCachedOfficeEditingElement};
        case ChromeReason::trailingMarkerCandidateMissing:
            return std::nullopt;
        case ChromeReason::initialParentSelectionUnavailable:
        case ChromeReason::initialParentSelectionMismatch:
        case ChromeReason::documentChildrenReadFailed:
        case ChromeReason::documentChildrenUnavailable:
        case ChromeReason::terminalDirectChildrenUnavailable:
        case ChromeReason::markerGroupRoleUnavailable:
        case ChromeReason::markerGroupSelectionUnavailable:
        case ChromeReason::markerChildrenReadFailed:
        case ChromeReason::markerChildrenUnavailable:
        case ChromeReason::markerLeafRoleUnavailable:
        case ChromeReason::markerLeafValueUnavailable:
        case ChromeReason::markerLeafSelectionUnavailable:
        case ChromeReason::semanticGroupRoleUnavailable:
        case ChromeReason::semanticFragmentsReadFailed:
        case ChromeReason::semanticFragmentsUnavailable:
        case ChromeReason::semanticFragmentRoleUnavailable:
        case ChromeReason::semanticFragmentValueUnavailable:
        case ChromeReason::semanticTextDoesNotMatchRawSuffix:
        case ChromeReason::semanticGroupSelectionUnavailable:
        case ChromeReason::semanticGroupSelectionLagging:
        case ChromeReason::terminalFragmentSelectionUnavailable:
        case ChromeReason::terminalFragmentSelectionLagging:
        case ChromeReason::documentChildrenRereadFailed:
        case ChromeReason::documentChildrenRereadUnavailable:
        case ChromeReason::terminalStructureChanged:
        case ChromeReason::markerChildrenRereadFailed:
        case ChromeReason::markerChildrenRereadUnavailable:
        case ChromeReason::markerStructureChanged:
        case ChromeReason::markerLeafValueChanged:
        case ChromeReason::markerSelectionChanged:
        case ChromeReason::semanticFragmentsRereadFailed:
        case ChromeReason::semanticFragmentsRereadUnavailable:
        case ChromeReason::semanticFragmentStructureChanged:
        case ChromeReason::semanticFragmentValueChanged:
        case ChromeReason::semanticSelectionChanged:
        case ChromeReason::terminalFragmentSelectionChanged:
        case ChromeReason::parentSelectionRereadUnavailable:
        case ChromeReason::parentSelectionChanged:
            return Classification{.isRetryable = true, .cacheRecovery = Recovery::none};
    }
    return std::nullopt;
}

GoogleDocsSelectionResolution GoogleDocsChromeSelectionResolver::resolve(const Candidate& candidate,
                                                                         GoogleDocsTextRange reportedSelectedRange,
                                                                         const AXReading<AXUIElement>& reader) const {
    GoogleDocsSelectionResolution resolution{.reportedSelectedRange = reportedSelectedRange,
                                             .semanticSelectedRange = reportedSelectedRange};
    auto raw = caretDocumentText(resolution, candidate, reader);
    if (!raw) return resolution;
    const auto read = GoogleDocsChromeTerminalDocumentEndReader::read(
        candidate.element, candidate.officeEditingFileExtensionElement, *raw, {reportedSelectedRange.location, 0}, reader);
    if (const auto* proven = read.as<GoogleDocsChromeTerminalDocumentEndRead::Proven>()) {
        const auto& proof = proven->proof;
        resolution.adopt(proof, {
                                    {"officeEditingFileExtension", proof.officeEditingFileExtension},
                                    {"markerIdentifier", proof.markerIdentifier},
                                    {"markerLineBreakUTF16Length", std::to_string(proof.markerLineBreakUTF16Length)},
                                    {"semanticGroupUTF16Length", std::to_string(proof.semanticGroupUTF16Length)},
                                    {"semanticFragmentCount", std::to_string(proof.semanticFragmentCount)},
                                    {"semanticNonemptyFragmentCount", std::to_string(proof.semanticNonemptyFragmentCount)},
                                    {"terminalFragmentUTF16Length", std::to_string(proof.terminalFragmentUTF16Length)},
                                });
        resolution.placementDocumentContext =
            proof.semanticSelectedRange.isCaret()
                ? verifiedContext(*raw, proof.semanticSelectedRange.location, proof.markerIdentifier)
                : GoogleDocsPlacementDocumentContext::unavailable();
        resolution.rawAXDocumentText = std::move(raw);
        return resolution;
    }
    const auto reason = read.as<GoogleDocsChromeTerminalDocumentEndRead::Rejected>()->rejection.reason;
    resolution.placementDocumentContext = verifiedContext(*raw, reportedSelectedRange.location, std::nullopt);
    resolution.rawAXDocumentText = std::move(raw);
    if (const auto kind = classification(reason)) {
        resolution.terminalBoundaryRead = GoogleDocsTerminalBoundaryRead::rejected(GoogleDocsTerminalBoundaryRejection{
            .diagnosticReason = std::string(name(reason)),
            .isRetryable = kind->isRetryable,
            .cacheRecovery = kind->cacheRecovery});
    } else {
        resolution.terminalBoundaryRead = GoogleDocsTerminalBoundaryRead::notPresent();
    }
    return resolution;
}

}  // namespace corvaline
