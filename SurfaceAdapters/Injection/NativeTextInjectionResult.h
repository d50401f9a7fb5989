#pragma once

#include "SuggestionHandoff/SuggestionInjectionResult.h"

#include <string>

namespace corvaline {

// What typing a text as synthetic keyboard input did.
struct NativeTextInjectionResult {
    bool attempted = false;
    bool succeeded = false;
    std::string reason{};

    static NativeTextInjectionResult posted();
    static NativeTextInjectionResult cancelledBeforeAttempt();
    static NativeTextInjectionResult notAttempted(std::string reason);
    static NativeTextInjectionResult failed(std::string reason);

    bool operator==(const NativeTextInjectionResult&) const = default;
};

// The hand-off's injection result for an injector's result. The diagnostic fields are accepted
// and not kept.
SuggestionInjectionResult nativeTextInjection(const NativeTextInjectionResult& result,
                                              const SuggestionInjectionResult::DiagnosticFields& diagnosticFields = {});

}  // namespace corvaline
