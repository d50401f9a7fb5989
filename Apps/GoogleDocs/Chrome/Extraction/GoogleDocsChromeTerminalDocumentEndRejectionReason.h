#pragma once

// The reasons the Chrome document-end reader refuses a caret, in the order its checks run.

#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
#include <optional>
#include <string_view>

namespace corvaline {

enum class GoogleDocsChromeTerminalDocumentEndRejectionReason {
    invalidReportedSelection,
    trailingMarkerCandidateMissing,
    reportedSelectionAfterSemanticEnd,
    officeEditingControlUnavailable,
    officeEditingControlRoleUnavailable,
    unsupportedOfficeEditingControlRole,
    officeEditingControlIdentifierUnavailable,
    officeEditingControlIdentifierMismatch,
    officeEditingControlDescriptionUnavailable,
    unsupportedOfficeEditingControlDescription,
    officeEditingControlChildrenReadFailed,
    officeEditingControlChildrenUnavailable,
    officeEditingControlChildCountUnsupported,
    officeEditingGroupRoleUnavailable,
    unsupportedOfficeEditingGroupRole,
    officeEditingGroupChildrenReadFailed,
    officeEditingGroupChildrenUnavailable,
    officeEditingGroupChildCountUnsupported,
    officeEditingLeafRoleUnavailable,
    unsupportedOfficeEditingLeafRole,
    officeEditingFileExtensionUnavailable,
    unsupportedOfficeEditingFileExtension,
    initialParentSelectionUnavailable,
    initialParentSelectionMismatch,
    documentChildrenReadFailed,
    documentChildrenUnavailable,
    terminalDirectChildrenUnavailable,
    markerGroupRoleUnavailable,
    unsupportedMarkerGroupRole,
    markerGroupSelectionUnavailable,
    markerGroupSelectionUnsupported,
    markerChildrenReadFailed,
    markerChildrenUnavailable,
    markerChildCountUnsupported,
    markerLeafRoleUnavailable,
    unsupportedMarkerLeafRole,
    markerLeafValueUnavailable,
    markerLeafValueMismatch,
    markerLeafSelectionUnavailable,
    markerLeafSelectionUnsupported,
    semanticGroupRoleUnavailable,
    unsupportedSemanticGroupRole,
    semanticFragmentsReadFailed,
    semanticFragmentsUnavailable,
    semanticFragmentCountUnsupported,
    semanticFragmentRoleUnavailable,
    unsupportedSemanticFragmentRole,
    semanticFragmentValueUnavailable,
    semanticFragmentLengthOverflow,
    semanticFragmentTextEmpty,
    semanticTextDoesNotMatchRawSuffix,
    semanticGroupSelectionUnavailable,
    semanticGroupSelectionLagging,
    terminalFragmentSelectionUnavailable,
    terminalFragmentSelectionLagging,
    documentChildrenRereadFailed,
    documentChildrenRereadUnavailable,
    terminalStructureChanged,
    markerChildrenRereadFailed,
    markerChildrenRereadUnavailable,
    markerStructureChanged,
    markerLeafValueChanged,
    markerSelectionChanged,
    semanticFragmentsRereadFailed,
    semanticFragmentsRereadUnavailable,
    semanticFragmentStructureChanged,
    semanticFragmentValueChanged,
    semanticSelectionChanged,
    terminalFragmentSelectionChanged,
    officeEditingControlRereadUnavailable,
    officeEditingStructureChanged,
    officeEditingFileExtensionChanged,
    parentSelectionRereadUnavailable,
    parentSelectionChanged,
};

std::string_view name(GoogleDocsChromeTerminalDocumentEndRejectionReason reason);

// Every case, in declaration order.
extern const std::array<GoogleDocsChromeTerminalDocumentEndRejectionReason, 74> allGoogleDocsChromeTerminalDocumentEndRejectionReasons;
template <> struct RawValueCases<GoogleDocsChromeTerminalDocumentEndRejectionReason> {
    static constexpr const auto& all = allGoogleDocsChromeTerminalDocumentEndRejectionReasons;
};

}  // namespace corvaline
