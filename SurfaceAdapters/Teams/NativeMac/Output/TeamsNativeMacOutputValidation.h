#pragma once

// A self-check of the Teams executor's injection path with recording doubles. Nothing in the
// application calls it: it alone posts under the unrestricted authorization, and only to its
// recording injector.

#include "SurfaceAdapters/Teams/NativeMac/Output/TeamsNativeMacOutputExecutor.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

struct TeamsNativeMacInjectionValidationReport {
    bool injected = false;
    std::vector<std::string> postedTexts;
    std::vector<uint64_t> requestedRevisionIds;
    bool operator==(const TeamsNativeMacInjectionValidationReport&) const = default;
};

class TeamsNativeMacOutputValidation final {
public:
    TeamsNativeMacOutputValidation() = delete;

    using VerificationSurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(uint64_t revisionId)>;

    static Async<TeamsNativeMacInjectionValidationReport> inject(
        SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
        SuggestionSurfaceState renderedSurfaceProof, std::optional<SuggestionSurfaceState> injectionTargetSurface,
        VerificationSurfaceProvider verificationSurfaceProvider, NativeTextInjectionResult textInjectionResult);
};

}  // namespace corvaline
