#pragma once

// The self-checks of the Gmail executor's render and injection paths in one browser, over
// recording doubles.

#include "Apps/Gmail/Output/GmailBrowserOutputExecutor.h"
#include "SurfaceAdapters/Output/NativeMacOutputValidationSteps.h"

#include <functional>
#include <optional>

namespace corvaline {

using GmailBrowserRenderValidationReport = NativeMacRenderValidationReport;
using GmailBrowserInjectionValidationReport = NativeMacInjectionValidationReport;

class GmailBrowserOutputValidation final {
public:
    GmailBrowserOutputValidation() = delete;

    using SurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(uint64_t revisionId)>;

    static Async<GmailBrowserRenderValidationReport> render(GmailBrowserKind browserKind,
                                                            SuggestionDisplayPlan displayPlan,
                                                            SuggestionSurfaceState surfaceProof,
                                                            SurfaceProvider currentSurfaceProvider);

    // Into a target of `injectionTargetSurface` (none when absent).
    static Async<GmailBrowserInjectionValidationReport> inject(
        GmailBrowserKind browserKind, SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
        SuggestionSurfaceState renderedSurfaceProof, std::optional<SuggestionSurfaceState> injectionTargetSurface,
        SurfaceProvider verificationSurfaceProvider);
};

}  // namespace corvaline
