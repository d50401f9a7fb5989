#include "Apps/GoogleDocs/Core/GoogleDocsPlacementRead.h"

namespace corvaline {

GoogleDocsPlacementRead GoogleDocsPlacementRead::ready(GoogleDocsPlacementExtraction extraction) {
    return {Ready{std::move(extraction)}};
}

GoogleDocsPlacementRead GoogleDocsPlacementRead::retryableUnavailable(bool invalidatesStructuralCandidate) {
    return {RetryableUnavailable{invalidatesStructuralCandidate}};
}

GoogleDocsPlacementRead GoogleDocsPlacementRead::definitiveUnavailable(bool invalidatesStructuralCandidate) {
    return {DefinitiveUnavailable{invalidatesStructuralCandidate}};
}

template class CaseVariant<
    GoogleDocsPlacementRead::Ready, GoogleDocsPlacementRead::RetryableUnavailable,
    GoogleDocsPlacementRead::DefinitiveUnavailable>;

}  // namespace corvaline
