#include "SuggestionHandoff/SuggestionInjectionResult.h"

#include "SuggestionHandoff/SuggestionStringEquality.h"

namespace corvaline {

SuggestionInjectionResult::SuggestionInjectionResult(Flags flags, std::string reason)
    : attempted_(flags.attempted),
      posted_(flags.posted),
      succeeded_(flags.succeeded),
      reason_(reason.empty() ? std::string("unknown") : std::move(reason)) {}

SuggestionInjectionResult::SuggestionInjectionResult(bool attempted, bool posted, bool succeeded, std::string reason,
                                                     const DiagnosticFields&)
    : SuggestionInjectionResult(Flags{.attempted = attempted || posted || succeeded,
                                      .posted = posted || succeeded,
                                      .succeeded = succeeded},
                                std::move(reason)) {}

SuggestionInjectionResult SuggestionInjectionResult::posted(std::string reason, const DiagnosticFields&) {
    return SuggestionInjectionResult(Flags{.attempted = true, .posted = true, .succeeded = true}, std::move(reason));
}

SuggestionInjectionResult SuggestionInjectionResult::notAttempted(std::string reason, const DiagnosticFields&) {
    return SuggestionInjectionResult(Flags{.attempted = false, .posted = false, .succeeded = false},
                                     std::move(reason));
}

SuggestionInjectionResult SuggestionInjectionResult::failedBeforePosting(std::string reason, bool attempted,
                                                                         const DiagnosticFields&) {
    return SuggestionInjectionResult(Flags{.attempted = attempted, .posted = false, .succeeded = false},
                                     std::move(reason));
}

SuggestionInjectionResult SuggestionInjectionResult::failedAfterPosting(std::string reason, const DiagnosticFields&) {
    return SuggestionInjectionResult(Flags{.attempted = true, .posted = true, .succeeded = false}, std::move(reason));
}

std::string_view SuggestionInjectionResult::completionKind() const {
    if (succeeded_) {
        return "posted";
    }
    if (posted_) {
        return "postedThenFailed";
    }
    if (attempted_) {
        return "attemptedBeforePostFailed";
    }
    return "notAttempted";
}

bool SuggestionInjectionResult::operator==(const SuggestionInjectionResult& other) const {
    return attempted_ == other.attempted_ && posted_ == other.posted_ && succeeded_ == other.succeeded_ &&
           sameSuggestionString(reason_, other.reason_);
}

}  // namespace corvaline
