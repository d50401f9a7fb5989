#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalDocumentEndRejectionReason.h"

namespace corvaline {

using R = GoogleDocsChromeTerminalDocumentEndRejectionReason;

const std::array<R, 74> allGoogleDocsChromeTerminalDocumentEndRejectionReasons{
    R::invalidReportedSelection,
    R::trailingMarkerCandidateMissing,
    R::reportedSelectionAfterSemanticEnd,
    R::officeEditingControlUnavailable,
    R::officeEditingControlRoleUnavailable,
    R::unsupportedOfficeEditingControlRole,
    R::officeEditingControlIdentifierUnavailable,
    R::officeEditingControlIdentifierMismatch,
    R::officeEditingControlDescriptionUnavailable,
    R::unsupportedOfficeEditingControlDescription,
    R::officeEditingControlChildrenReadFailed,
    R::officeEditingControlChildrenUnavailable,
    R::officeEditingControlChildCountUnsupported,
    R::officeEditingGroupRoleUnavailable,
    R::unsupportedOfficeEditingGroupRole,
    R::officeEditingGroupChildrenReadFailed,
    R::officeEditingGroupChildrenUnavailable,
    R::officeEditingGroupChildCountUnsupported,
    R::officeEditingLeafRoleUnavailable,
    R::unsupportedOfficeEditingLeafRole,
    R::officeEditingFileExtensionUnavailable,
    R::unsupportedOfficeEditingFileExtension,
    R::initialParentSelectionUnavailable,
    R::initialParentSelectionMismatch,
    R::documentChildrenReadFailed,
    R::documentChildrenUnavailable,
    R::terminalDirectChildrenUnavailable,
    R::markerGroupRoleUnavailable,
    R::unsupportedMarkerGroupRole,
    R::markerGroupSelectionUnavailable,
    R::markerGroupSelectionUnsupported,
    R::markerChildrenReadFailed,
    R::markerChildrenUnavailable,
    R::markerChildCountUnsupported,
    R::markerLeafRoleUnavailable,
    R::unsupportedMarkerLeafRole,
    R::markerLeafValueUnavailable,
    R::markerLeafValueMismatch,
    R::markerLeafSelectionUnavailable,
    R::markerLeafSelectionUnsupported,
    R::semanticGroupRoleUnavailable,
    R::unsupportedSemanticGroupRole,
    R::semanticFragmentsReadFailed,
    R::semanticFragmentsUnavailable,
    R::semanticFragmentCountUnsupported,
    R::semanticFragmentRoleUnavailable,
    R::unsupportedSemanticFragmentRole,
    R::semanticFragmentValueUnavailable,
    R::semanticFragmentLengthOverflow,
    R::semanticFragmentTextEmpty,
    R::semanticTextDoesNotMatchRawSuffix,
    R::semanticGroupSelectionUnavailable,
    R::semanticGroupSelectionLagging,
    R::terminalFragmentSelectionUnavailable,
    R::terminalFragmentSelectionLagging,
    R::documentChildrenRereadFailed,
    R::documentChildrenRereadUnavailable,
    R::terminalStructureChanged,
    R::markerChildrenRereadFailed,
    R::markerChildrenRereadUnavailable,
    R::markerStructureChanged,
    R::markerLeafValueChanged,
    R::markerSelectionChanged,
    R::semanticFragmentsRereadFailed,
    R::semanticFragmentsRereadUnavailable,
    R::semanticFragmentStructureChanged,
    R::semanticFragmentValueChanged,
    R::semanticSelectionChanged,
    R::terminalFragmentSelectionChanged,
    R::officeEditingControlRereadUnavailable,
    R::officeEditingStructureChanged,
    R::officeEditingFileExtensionChanged,
    R::parentSelectionRereadUnavailable,
    R::parentSelectionChanged,
};

std::string_view name(R reason) {
    switch (reason) {
        case R::invalidReportedSelection: return "invalidReportedSelection";
        case R::trailingMarkerCandidateMissing: return "trailingMarkerCandidateMissing";
        case R::reportedSelectionAfterSemanticEnd: return "reportedSelectionAfterSemanticEnd";
        case R::officeEditingControlUnavailable: return "officeEditingControlUnavailable";
        case R::officeEditingControlRoleUnavailable: return "officeEditingControlRoleUnavailable";
        case R::unsupportedOfficeEditingControlRole: return "unsupportedOfficeEditingControlRole";
        case R::officeEditingControlIdentifierUnavailable: return "officeEditingControlIdentifierUnavailable";
        case R::officeEditingControlIdentifierMismatch: return "officeEditingControlIdentifierMismatch";
        case R::officeEditingControlDescriptionUnavailable: return "officeEditingControlDescriptionUnavailable";
        case R::unsupportedOfficeEditingControlDescription: return "unsupportedOfficeEditingControlDescription";
        case R::officeEditingControlChildrenReadFailed: return "officeEditingControlChildrenReadFailed";
        case R::officeEditingControlChildrenUnavailable: return "officeEditingControlChildrenUnavailable";
        case R::officeEditingControlChildCountUnsupported: return "officeEditingControlChildCountUnsupported";
        case R::officeEditingGroupRoleUnavailable: return "officeEditingGroupRoleUnavailable";
        case R::unsupportedOfficeEditingGroupRole: return "unsupportedOfficeEditingGroupRole";
        case R::officeEditingGroupChildrenReadFailed: return "officeEditingGroupChildrenReadFailed";
        case R::officeEditingGroupChildrenUnavailable: return "officeEditingGroupChildrenUnavailable";
        case R::officeEditingGroupChildCountUnsupported: return "officeEditingGroupChildCountUnsupported";
        case R::officeEditingLeafRoleUnavailable: return "officeEditingLeafRoleUnavailable";
        case R::unsupportedOfficeEditingLeafRole: return "unsupportedOfficeEditingLeafRole";
        case R::officeEditingFileExtensionUnavailable: return "officeEditingFileExtensionUnavailable";
        case R::unsupportedOfficeEditingFileExtension: return "unsupportedOfficeEditingFileExtension";
        case R::initialParentSelectionUnavailable: return "initialParentSelectionUnavailable";
        case R::initialParentSelectionMismatch: return "initialParentSelectionMismatch";
        case R::documentChildrenReadFailed: return "documentChildrenReadFailed";
        case R::documentChildrenUnavailable: return "documentChildrenUnavailable";
        case R::terminalDirectChildrenUnavailable: return "terminalDirectChildrenUnavailable";
        case R::markerGroupRoleUnavailable: return "markerGroupRoleUnavailable";
        case R::unsupportedMarkerGroupRole: return "unsupportedMarkerGroupRole";
        case R::markerGroupSelectionUnavailable: return "markerGroupSelectionUnavailable";
        case R::markerGroupSelectionUnsupported: return "markerGroupSelectionUnsupported";
        case R::markerChildrenReadFailed: return "markerChildrenReadFailed";
        case R::markerChildrenUnavailable: return "markerChildrenUnavailable";
        case R::markerChildCountUnsupported: return "markerChildCountUnsupported";
        case R::markerLeafRoleUnavailable: return "markerLeafRoleUnavailable";
        case R::unsupportedMarkerLeafRole: return "unsupportedMarkerLeafRole";
        case R::markerLeafValueUnavailable: return "markerLeafValueUnavailable";
        case R::markerLeafValueMismatch: return "markerLeafValueMismatch";
        case R::markerLeafSelectionUnavailable: return "markerLeafSelectionUnavailable";
        case R::markerLeafSelectionUnsupported: return "markerLeafSelectionUnsupported";
        case R::semanticGroupRoleUnavailable: return "semanticGroupRoleUnavailable";
        case R::unsupportedSemanticGroupRole: return "unsupportedSemanticGroupRole";
        case R::semanticFragmentsReadFailed: return "semanticFragmentsReadFailed";
        case R::semanticFragmentsUnavailable: return "semanticFragmentsUnavailable";
        case R::semanticFragmentCountUnsupported: return "semanticFragmentCountUnsupported";
        case R::semanticFragmentRoleUnavailable: return "semanticFragmentRoleUnavailable";
        case R::unsupportedSemanticFragmentRole: return "unsupportedSemanticFragmentRole";
        case R::semanticFragmentValueUnavailable: return "semanticFragmentValueUnavailable";
        case R::semanticFragmentLengthOverflow: return "semanticFragmentLengthOverflow";
        case R::semanticFragmentTextEmpty: return "semanticFragmentTextEmpty";
        case R::semanticTextDoesNotMatchRawSuffix: return "semanticTextDoesNotMatchRawSuffix";
        case R::semanticGroupSelectionUnavailable: return "semanticGroupSelectionUnavailable";
        case R::semanticGroupSelectionLagging: return "semanticGroupSelectionLagging";
        case R::terminalFragmentSelectionUnavailable: return "terminalFragmentSelectionUnavailable";
        case R::terminalFragmentSelectionLagging: return "terminalFragmentSelectionLagging";
        case R::documentChildrenRereadFailed: return "documentChildrenRereadFailed";
        case R::documentChildrenRereadUnavailable: return "documentChildrenRereadUnavailable";
        case R::terminalStructureChanged: return "terminalStructureChanged";
        case R::markerChildrenRereadFailed: return "markerChildrenRereadFailed";
        case R::markerChildrenRereadUnavailable: return "markerChildrenRereadUnavailable";
        case R::markerStructureChanged: return "markerStructureChanged";
        case R::markerLeafValueChanged: return "markerLeafValueChanged";
        case R::markerSelectionChanged: return "markerSelectionChanged";
        case R::semanticFragmentsRereadFailed: return "semanticFragmentsRereadFailed";
        case R::semanticFragmentsRereadUnavailable: return "semanticFragmentsRereadUnavailable";
        case R::semanticFragmentStructureChanged: return "semanticFragmentStructureChanged";
        case R::semanticFragmentValueChanged: return "semanticFragmentValueChanged";
        case R::semanticSelectionChanged: return "semanticSelectionChanged";
        case R::terminalFragmentSelectionChanged: return "terminalFragmentSelectionChanged";
        case R::officeEditingControlRereadUnavailable: return "officeEditingControlRereadUnavailable";
        case R::officeEditingStructureChanged: return "officeEditingStructureChanged";
        case R::officeEditingFileExtensionChanged: return "officeEditingFileExtensionChanged";
        case R::parentSelectionRereadUnavailable: return "parentSelectionRereadUnavailable";
        case R::parentSelectionChanged: return "parentSelectionChanged";
    }
    return {};
}

}  // namespace corvaline
