#pragma once

// The reasons the Safari document-end reader refuses a caret, in the order its checks run.

#include "SurfaceProductContracts/RawValueEnumeration.h"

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

// Every case, in declaration order.
extern const std::array<GoogleDocsSafariTerminalDocumentEndRejectionReason, 51> allGoogleDocsSafariTerminalDocumentEndRejectionReasons;
template <> struct RawValueCases<GoogleDocsSafariTerminalDocumentEndRejectionReason> {
    static constexpr const auto& all = allGoogleDocsSafariTerminalDocumentEndRejectionReasons;
};

}  // namespace corvaline
