#pragma once

// The reasons the Safari document-end reader refuses a caret, in the order its checks run.

#include <array>
#include <optional>
#include <string_view>

namespace corvaline {

enum class GoogleDocsSafariTerminalDocumentEndRejectionReason {
    invalidReportedSelection,
    reportedSelectionNotAtSemanticEnd,
    focusedRoleUnavailable,
    unsupportedFocusedRole,
    focusedDescriptionUnavailable,
    unsupportedFocusedDescription,
    focusedDocumentTextChanged,
    parentSelectionUnavailable,
    parentSelectionChanged,
    officeEditingControlUnavailable,
    officeEditingControlRoleUnavailable,
    unsupportedOfficeEditingControlRole,
    officeEditingControlIdentifierUnavailable,
    officeEditingControlIdentifierMismatch,
    officeEditingControlTitleUnavailable,
    unsupportedOfficeEditingControlTitle,
    officeEditingControlDescriptionUnavailable,
    unsupportedOfficeEditingControlDescription,
    officeEditingControlClassesUnavailable,
    unsupportedOfficeEditingControlClasses,
    unsupportedOfficeEditingWindowTitle,
    officeEditingControlOutsideDocumentWebArea,
    documentChildrenReadFailed,
    documentChildrenUnavailable,
    terminalDirectChildrenUnavailable,
    semanticGroupRoleUnavailable,
    unsupportedSemanticGroupRole,
    semanticFragmentsReadFailed,
    semanticFragmentsUnavailable,
    semanticFragmentCountUnsupported,
    semanticFragmentRoleUnavailable,
    unsupportedSemanticFragmentRole,
    semanticFragmentValueUnavailable,
    semanticFragmentTextEmpty,
    semanticTextDoesNotMatchRawSuffix,
    markerGroupRoleUnavailable,
    unsupportedMarkerGroupRole,
    markerChildrenReadFailed,
    markerChildrenUnavailable,
    markerChildCountUnsupported,
    markerLeafRoleUnavailable,
    unsupportedMarkerLeafRole,
    markerLeafValueUnavailable,
    markerLeafValueMismatch,
    markerEditableAncestorUnavailable,
    markerEditableAncestorMismatch,
    markerFocusableAncestorUnavailable,
    markerFocusableAncestorMismatch,
    documentStateChanged,
    terminalStructureChanged,
    officeEditingStructureChanged,
};

std::string_view name(GoogleDocsSafariTerminalDocumentEndRejectionReason reason);
// Exactly the case names.
std::optional<GoogleDocsSafariTerminalDocumentEndRejectionReason> googleDocsSafariTerminalDocumentEndRejectionReason(
    std::string_view rawValue);

// Every case, in declaration order.
extern const std::array<GoogleDocsSafariTerminalDocumentEndRejectionReason, 51> allGoogleDocsSafariTerminalDocumentEndRejectionReasons;

}  // namespace corvaline
