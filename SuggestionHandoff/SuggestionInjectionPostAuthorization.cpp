#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"

namespace corvaline {

SuggestionProtectedPasteboardLease SuggestionProtectedPasteboardLease::unrestricted() {
    return SuggestionProtectedPasteboardLease{
        .isCurrentHandler = [] { return true; },
        .finishHandler = [] {},
    };
}

SuggestionInjectionPostAuthorization::SuggestionInjectionPostAuthorization(
    SuggestionKeyboardEventPostDestination keyboardEventPostDestination, Authorize authorize,
    DestinationValidation validateKeyboardEventDestination, PasteboardLeaseHandler beginProtectedPasteboardLease)
    : authorize_(std::move(authorize)),
      keyboardEventPostDestination_(keyboardEventPostDestination),
      validateKeyboardEventDestination_(std::move(validateKeyboardEventDestination)),
      beginProtectedPasteboardLeaseHandler_(std::move(beginProtectedPasteboardLease)) {}

std::shared_ptr<const SuggestionInjectionPostAuthorization>
SuggestionInjectionPostAuthorization::withUncheckedDestinationAndPasteboard(
    SuggestionKeyboardEventPostDestination keyboardEventPostDestination, Authorize authorize) {
    return std::make_shared<const SuggestionInjectionPostAuthorization>(
        keyboardEventPostDestination, std::move(authorize), [] { return true; },
        [] { return std::optional(SuggestionProtectedPasteboardLease::unrestricted()); });
}

const std::shared_ptr<const SuggestionInjectionPostAuthorization>& SuggestionInjectionPostAuthorization::unrestricted() {
    static const auto shared = withUncheckedDestinationAndPasteboard(
        SuggestionKeyboardEventPostDestination::sessionEventTap(), [](const PostingStep& step) { return step(); });
    return shared;
}

bool SuggestionInjectionPostAuthorization::post(const PostingStep& step) const {
    if (!authorize_ || !step) {
        return false;
    }
    return authorize_(step);
}

bool SuggestionInjectionPostAuthorization::postKeyboardEvent(const KeyboardEventStep& step) const {
    if (!step) {
        return false;
    }
    return post([this, &step] { return canDispatchKeyboardEvent() && step(keyboardEventPostDestination_); });
}

bool SuggestionInjectionPostAuthorization::canDispatchKeyboardEvent() const {
    return validateKeyboardEventDestination_ ? validateKeyboardEventDestination_() : false;
}

std::optional<SuggestionProtectedPasteboardLease>
SuggestionInjectionPostAuthorization::beginProtectedPasteboardLease() const {
    if (!beginProtectedPasteboardLeaseHandler_) {
        return std::nullopt;
    }
    return beginProtectedPasteboardLeaseHandler_();
}

SuggestionKeyboardEventPostDestination SuggestionKeyboardEventPostDestination::processIdentifier(
    int32_t processIdentifier) {
    return {ProcessIdentifier{processIdentifier}};
}

SuggestionKeyboardEventPostDestination SuggestionKeyboardEventPostDestination::sessionEventTap() {
    return {SessionEventTap{}};
}

template class CaseVariant<
    SuggestionKeyboardEventPostDestination::ProcessIdentifier,
    SuggestionKeyboardEventPostDestination::SessionEventTap>;

}  // namespace corvaline
