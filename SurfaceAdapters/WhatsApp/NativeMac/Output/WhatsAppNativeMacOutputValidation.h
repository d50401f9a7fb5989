#pragma once

// A self-check of the WhatsApp executor's injection path with recording doubles. Nothing in the
// application calls it: it alone posts under the unrestricted authorization, and only to its
// recording injector.

#include "SurfaceAdapters/WhatsApp/NativeMac/Output/WhatsAppNativeMacOutputExecutor.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

struct WhatsAppNativeMacInjectionValidationReport {
    bool injected = false;
    std::vector<std::string> postedTexts;
    std::vector<uint64_t> requestedRevisionIds;
    bool operator==(const WhatsAppNativeMacInjectionValidationReport&) const = default;
};

class WhatsAppNativeMacOutputValidation final {
public:
    WhatsAppNativeMacOutputValidation() = delete;

    using VerificationSurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(uint64_t revisionId)>;

    static Async<WhatsAppNativeMacInjectionValidationReport> inject(
        SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
        SuggestionSurfaceState renderedSurfaceProof, std::optional<SuggestionSurfaceState> injectionTargetSurface,
        VerificationSurfaceProvider verificationSurfaceProvider, NativeTextInjectionResult textInjectionResult);
};

}  // namespace corvaline
