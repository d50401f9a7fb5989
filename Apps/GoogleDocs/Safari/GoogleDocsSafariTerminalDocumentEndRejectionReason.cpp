#include "Apps/GoogleDocs/Safari/GoogleDocsSafariTerminalDocumentEndRejectionReason.h"

namespace corvaline {

using R = GoogleDocsSafariTerminalDocumentEndRejectionReason;

const std::array<R, 51> allGoogleDocsSafariTerminalDocumentEndRejectionReasons{
    R::invalidReportedSelection,
    R::reportedSelectionNotAtSemanticEnd,
    R::focusedRoleUnavailable,
    R::unsupportedFocusedRole,
    R::focusedDescriptionUnavailable,
    R::unsupportedFocusedDescription,
    R::focusedDocumentTextChanged,
    R::parentSelectionUnavailable,
    R::parentSelectionChanged,
    R::officeEditingControlUnavailable,
    R::officeEditingControlRoleUnavailable,
    R::unsupportedOfficeEditingControlRole,
    R::officeEditingControlIdentifierUnavailable,
    R::officeEditingControlIdentifierMismatch,
    R::officeEditingControlTitleUnavailable,
    R::unsupportedOfficeEditingControlTitle,
    R::officeEditingControlDescriptionUnavailable,
    R::unsupportedOfficeEditingControlDescription,
    R::officeEditingControlClassesUnavailable,
    R::unsupportedOfficeEditingControlClasses,
    R::unsupportedOfficeEditingWindowTitle,
    R::officeEditingControlOutsideDocumentWebArea,
    R::documentChildrenReadFailed,
    R::documentChildrenUnavailable,
    R::terminalDirectChildrenUnavailable,
    R::semanticGroupRoleUnavailable,
    R::unsupportedSemanticGroupRole,
    R::semanticFragmentsReadFailed,
    R::semanticFragmentsUnavailable,
    R::semanticFragmentCountUnsupported,
    R::semanticFragmentRoleUnavailable,
    R::unsupportedSemanticFragmentRole,
    R::semanticFragmentValueUnavailable,
    R::semanticFragmentTextEmpty,
    R::semanticTextDoesNotMatchRawSuffix,
    R::markerGroupRoleUnavailable,
    R::unsupportedMarkerGroupRole,
    R::markerChildrenReadFailed,
    R::markerChildrenUnavailable,
    R::markerChildCountUnsupported,
    R::markerLeafRoleUnavailable,
    R::unsupportedMarkerLeafRole,
    R::markerLeafValueUnavailable,
    R::markerLeafValueMismatch,
    R::markerEditableAncestorUnavailable,
    R::markerEditableAncestorMismatch,
    R::markerFocusableAncestorUnavailable,
    R::markerFocusableAncestorMismatch,
    R::documentStateChanged,
    R::terminalStructureChanged,
    R::officeEditingStructureChanged,
};

std::string_view name(R reason) {
    switch (reason) {
        case R::invalidReportedSelection: return "invalidReportedSelection";
        case R::reportedSelectionNotAtSemanticEnd: return "reportedSelectionNotAtSemanticEnd";
        case R::focusedRoleUnavailable: return "focusedRoleUnavailable";
        case R::unsupportedFocusedRole: return "unsupportedFocusedRole";
        case R::focusedDescriptionUnavailable: return "focusedDescriptionUnavailable";
        case R::unsupportedFocusedDescription: return "unsupportedFocusedDescription";
        case R::focusedDocumentTextChanged: return "focusedDocumentTextChanged";
        case R::parentSelectionUnavailable: return "parentSelectionUnavailable";
        case R::parentSelectionChanged: return "parentSelectionChanged";
        case R::officeEditingControlUnavailable: return "officeEditingControlUnavailable";
        case R::officeEditingControlRoleUnavailable: return "officeEditingControlRoleUnavailable";
        case R::unsupportedOfficeEditingControlRole: return "unsupportedOfficeEditingControlRole";
        case R::officeEditingControlIdentifierUnavailable: return "officeEditingControlIdentifierUnavailable";
        case R::officeEditingControlIdentifierMismatch: return "officeEditingControlIdentifierMismatch";
        case R::officeEditingControlTitleUnavailable: return "officeEditingControlTitleUnavailable";
        case R::unsupportedOfficeEditingControlTitle: return "unsupportedOfficeEditingControlTitle";
        case R::officeEditingControlDescriptionUnavailable: return "officeEditingControlDescriptionUnavailable";
        case R::unsupportedOfficeEditingControlDescription: return "unsupportedOfficeEditingControlDescription";
        case R::officeEditingControlClassesUnavailable: return "officeEditingControlClassesUnavailable";
        case R::unsupportedOfficeEditingControlClasses: return "unsupportedOfficeEditingControlClasses";
        case R::unsupportedOfficeEditingWindowTitle: return "unsupportedOfficeEditingWindowTitle";
        case R::officeEditingControlOutsideDocumentWebArea: return "officeEditingControlOutsideDocumentWebArea";
        case R::documentChildrenReadFailed: return "documentChildrenReadFailed";
        case R::documentChildrenUnavailable: return "documentChildrenUnavailable";
        case R::terminalDirectChildrenUnavailable: return "terminalDirectChildrenUnavailable";
        case R::semanticGroupRoleUnavailable: return "semanticGroupRoleUnavailable";
        case R::unsupportedSemanticGroupRole: return "unsupportedSemanticGroupRole";
        case R::semanticFragmentsReadFailed: return "semanticFragmentsReadFailed";
        case R::semanticFragmentsUnavailable: return "semanticFragmentsUnavailable";
        case R::semanticFragmentCountUnsupported: return "semanticFragmentCountUnsupported";
        case R::semanticFragmentRoleUnavailable: return "semanticFragmentRoleUnavailable";
        case R::unsupportedSemanticFragmentRole: return "unsupportedSemanticFragmentRole";
        case R::semanticFragmentValueUnavailable: return "semanticFragmentValueUnavailable";
        case R::semanticFragmentTextEmpty: return "semanticFragmentTextEmpty";
        case R::semanticTextDoesNotMatchRawSuffix: return "semanticTextDoesNotMatchRawSuffix";
        case R::markerGroupRoleUnavailable: return "markerGroupRoleUnavailable";
        case R::unsupportedMarkerGroupRole: return "unsupportedMarkerGroupRole";
        case R::markerChildrenReadFailed: return "markerChildrenReadFailed";
        case R::markerChildrenUnavailable: return "markerChildrenUnavailable";
        case R::markerChildCountUnsupported: return "markerChildCountUnsupported";
        case R::markerLeafRoleUnavailable: return "markerLeafRoleUnavailable";
        case R::unsupportedMarkerLeafRole: return "unsupportedMarkerLeafRole";
        case R::markerLeafValueUnavailable: return "markerLeafValueUnavailable";
        case R::markerLeafValueMismatch: return "markerLeafValueMismatch";
        case R::markerEditableAncestorUnavailable: return "markerEditableAncestorUnavailable";
        case R::markerEditableAncestorMismatch: return "markerEditableAncestorMismatch";
        case R::markerFocusableAncestorUnavailable: return "markerFocusableAncestorUnavailable";
        case R::markerFocusableAncestorMismatch: return "markerFocusableAncestorMismatch";
        case R::documentStateChanged: return "documentStateChanged";
        case R::terminalStructureChanged: return "terminalStructureChanged";
        case R::officeEditingStructureChanged: return "officeEditingStructureChanged";
    }
    return {};
}

}  // namespace corvaline
