#include "SurfaceAdapters/Injection/NativeTextInjectionResult.h"

namespace corvaline {

NativeTextInjectionResult NativeTextInjectionResult::posted() {
    return {.attempted = true, .succeeded = true, .reason = "postedUnicodeKeyboardEvents"};
}

NativeTextInjectionResult NativeTextInjectionResult::cancelledBeforeAttempt() {
    return {.attempted = false, .succeeded = false, .reason = "cancelledBeforeAttempt"};
}

NativeTextInjectionResult NativeTextInjectionResult::notAttempted(std::string reason) {
    return {.attempted = false, .succeeded = false, .reason = std::move(reason)};
}

NativeTextInjectionResult NativeTextInjectionResult::failed(std::string reason) {
    return {.attempted = true, .succeeded = false, .reason = std::move(reason)};
}

SuggestionInjectionResult nativeTextInjection(const NativeTextInjectionResult& result,
                                              const SuggestionInjectionResult::DiagnosticFields& diagnosticFields) {
    std::string reason = result.reason.empty() ? std::string("unknown") : result.reason;
    if (result.succeeded) {
        return SuggestionInjectionResult(true, true, true, std::move(reason), diagnosticFields);
    }
    return SuggestionInjectionResult(result.attempted, false, false, std::move(reason), diagnosticFields);
}

}  // namespace corvaline
