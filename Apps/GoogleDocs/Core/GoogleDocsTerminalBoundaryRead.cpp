#include "Apps/GoogleDocs/Core/GoogleDocsTerminalBoundaryRead.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

bool GoogleDocsVisualBoundaryProof::operator==(const GoogleDocsVisualBoundaryProof& other) const {
    return contract_fields::allEqual(
        std::tie(boundaryKind, reason, nextRange, nextTextRect, nextTextBoundsSource, caretRect, verticalDelta,
                 horizontalDelta),
        std::tie(other.boundaryKind, other.reason, other.nextRange, other.nextTextRect, other.nextTextBoundsSource,
                 other.caretRect, other.verticalDelta, other.horizontalDelta));
}

std::string_view name(GoogleDocsTerminalBoundaryCacheRecovery recovery) {
    switch (recovery) {
        case GoogleDocsTerminalBoundaryCacheRecovery::none: return "none";
        case GoogleDocsTerminalBoundaryCacheRecovery::invalidateIncompleteOfficeDiscovery:
            return "invalidateIncompleteOfficeDiscovery";
        case GoogleDocsTerminalBoundaryCacheRecovery::invalidateCachedOfficeEditingElement:
            return "invalidateCachedOfficeEditingElement";
    }
    return {};
}

GoogleDocsTerminalBoundaryRead GoogleDocsTerminalBoundaryRead::proven(GoogleDocsTerminalBoundaryProof proof) {
    return GoogleDocsTerminalBoundaryRead{Proven{std::move(proof)}};
}

GoogleDocsTerminalBoundaryRead GoogleDocsTerminalBoundaryRead::rejected(GoogleDocsTerminalBoundaryRejection rejection) {
    return GoogleDocsTerminalBoundaryRead{Rejected{std::move(rejection)}};
}

GoogleDocsTerminalBoundaryRead GoogleDocsTerminalBoundaryRead::notPresent() {
    return GoogleDocsTerminalBoundaryRead{NotPresent{}};
}

const GoogleDocsTerminalBoundaryProof* GoogleDocsTerminalBoundaryRead::provenProof() const {
    const auto* proven = as<Proven>();
    return proven ? &proven->proof : nullptr;
}

template class CaseVariant<
    GoogleDocsTerminalBoundaryRead::Proven, GoogleDocsTerminalBoundaryRead::Rejected,
    GoogleDocsTerminalBoundaryRead::NotPresent>;

}  // namespace corvaline
