// The pretyping writing-context refresh: when the user moves to another conversation, message or
// section before typing, the new context is read at once, and the adapter's validation of that
// boundary gates every apply for the process for as long as it stays installed.

#include "Application/Runtime/Pipeline/RuntimeAutocompleteCoordinator.h"

namespace corvaline {

Async<bool> RuntimeAutocompleteCoordinator::refreshPretypingWritingContext(
    int32_t processIdentifier, std::string reason, std::function<bool()> validateBeforeApply, ShouldContinue shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!shouldContinue() || activeProcessIdentifier_() != processIdentifier) {
        record(".pretypingWritingContextSkipped");
        co_return false;
    }
    pretypingWritingContextValidation_ = PretypingWritingContextValidation(processIdentifier, std::move(validateBeforeApply));
    // A refresh of the old context must not apply over the new one.
    cancelPendingRefresh();
    record(".pretypingWritingContextStarted");
    // The caller's await keeps the coordinator alive to the end of the refresh.
    std::shared_ptr<RuntimeAutocompleteCoordinator> self = this->shared_from_this();
    const bool applied =
        co_await refresh(processIdentifier, std::move(reason), RuntimeAutocompleteRefreshPurpose::surfaceProof(), 0, std::nullopt,
                         RuntimeAutocompleteRefreshReadIntent::fullContext, false, std::nullopt, std::nullopt, std::nullopt,
                         std::move(shouldContinue));
    record(".pretypingWritingContextCompleted");
    co_return applied;
}

bool RuntimeAutocompleteCoordinator::validatePretypingWritingContextBeforeApply(int32_t processIdentifier,
                                                                                std::string_view reason) const {
    (void)reason;
    if (!pretypingWritingContextValidation_ || pretypingWritingContextValidation_->first != processIdentifier) return true;
    // A copy: the validation may clear or replace itself.
    const std::function<bool()> validation = pretypingWritingContextValidation_->second;
    if (validation()) return true;
    record(".pretypingWritingContextValidationRejected");
    return false;
}

void RuntimeAutocompleteCoordinator::clearPretypingWritingContextValidation(int32_t processIdentifier) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (pretypingWritingContextValidation_ && pretypingWritingContextValidation_->first == processIdentifier) {
        pretypingWritingContextValidation_.reset();
    }
}

}  // namespace corvaline
