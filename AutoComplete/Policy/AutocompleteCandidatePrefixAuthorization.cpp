#include "AutoComplete/Policy/AutocompleteCandidatePrefixAuthorization.h"

namespace corvaline {

AutocompleteCandidatePrefixAuthorization::Limit AutocompleteCandidatePrefixAuthorization::Limit::openRisk(
    AutocompleteCandidateQualityRule rule, AutocompleteUTF8Text::Range unsafeUTF8Range) {
    return Limit{OpenRisk{rule, unsafeUTF8Range}};
}

AutocompleteCandidatePrefixAuthorization::Limit AutocompleteCandidatePrefixAuthorization::Limit::tainted(
    AutocompleteCandidateQualityRejectionReason reason, AutocompleteUTF8Text::Range unsafeUTF8Range) {
    return Limit{Tainted{reason, unsafeUTF8Range}};
}

template class CaseVariant<
    AutocompleteCandidatePrefixAuthorization::Limit::OpenRisk,
    AutocompleteCandidatePrefixAuthorization::Limit::Tainted>;

}  // namespace corvaline
