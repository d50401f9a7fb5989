#include "Apps/GoogleDocs/Core/GoogleDocsProjectedProofRenewal.h"

namespace corvaline {

template class CaseVariant<
    GoogleDocsProjectedProofRenewalAttempt::Rejected, GoogleDocsProjectedProofRenewalAttempt::Cancelled,
    GoogleDocsProjectedProofRenewalAttempt::Available, GoogleDocsProjectedProofRenewalAttempt::NotApplicable>;

}  // namespace corvaline
