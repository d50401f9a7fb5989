#pragma once

// A self-check of the Messages executor's injection path with recording doubles. Nothing in the
// application calls it: it alone posts under the unrestricted authorization, and only to its
// recording injector.

#include "SurfaceAdapters/Messages/NativeMac/Output/MessagesNativeMacOutputExecutor.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

struct MessagesNativeMacInjectionValidationReport {
    bool injected = false;
    std::vector<std::string> postedTexts;
    std::vector<uint64_t> requestedRevisionIds;
    bool operator==(const MessagesNativeMacInjectionValidationReport&) const = default;
};

class MessagesNativeMacOutputValidation final {
public:
    MessagesNativeMacOutputValidation() = delete;

    using VerificationSurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(uint64_t revisionId)>;

    static Async<MessagesNativeMacInjectionValidationReport> inject(
        SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
        SuggestionSurfaceState renderedSurfaceProof, std::optional<SuggestionSurfaceState> injectionTargetSurface,
        VerificationSurfaceProvider verificationSurfaceProvider, NativeTextInjectionResult textInjectionResult);
};

}  // namespace corvaline
