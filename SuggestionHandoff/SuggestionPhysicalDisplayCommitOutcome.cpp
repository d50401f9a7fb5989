#include "SuggestionHandoff/SuggestionPhysicalDisplayCommitOutcome.h"

namespace corvaline {

std::string_view name(SuggestionPhysicalDisplayMutationOutcome outcome) {
    switch (outcome) {
        case SuggestionPhysicalDisplayMutationOutcome::visible:
            return "visible";
        case SuggestionPhysicalDisplayMutationOutcome::empty:
            return "empty";
        case SuggestionPhysicalDisplayMutationOutcome::cancelled:
            return "cancelled";
    }
    return "cancelled";
}

SuggestionPhysicalDisplayCommitOutcome SuggestionPhysicalDisplayCommitOutcome::committed(
    SuggestionPhysicalDisplayMutationOutcome mutationOutcome) {
    return {Committed{mutationOutcome}};
}

SuggestionPhysicalDisplayCommitOutcome SuggestionPhysicalDisplayCommitOutcome::rejectedClaim() {
    return {RejectedClaim{}};
}

SuggestionPhysicalDisplayCommitOutcome SuggestionPhysicalDisplayCommitOutcome::requiresClearBeforeInputReplay() {
    return {RequiresClearBeforeInputReplay{}};
}

template class CaseVariant<
    SuggestionPhysicalDisplayCommitOutcome::Committed, SuggestionPhysicalDisplayCommitOutcome::RejectedClaim,
    SuggestionPhysicalDisplayCommitOutcome::RequiresClearBeforeInputReplay>;

}  // namespace corvaline
