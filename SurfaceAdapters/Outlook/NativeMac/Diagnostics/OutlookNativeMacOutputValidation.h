#pragma once

// Self-checks of the Outlook executor's render and injection paths with a recording overlay and
// a recording injector. Nothing in the application calls them: they alone post under the
// unrestricted authorization, and only to their recording injector.

#include "SurfaceAdapters/Outlook/NativeMac/Output/OutlookNativeMacOutputExecutor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

struct OutlookNativeMacRenderValidationReport {
    SuggestionRenderResult result;
    std::optional<std::string> shownText;
    std::optional<SuggestionPlacement> shownPlacement;
    int64_t showCount = 0;
    int64_t hideCount = 0;
    std::vector<uint64_t> requestedRevisionIds;
    bool operator==(const OutlookNativeMacRenderValidationReport&) const = default;
};

struct OutlookNativeMacInjectionValidationReport {
    bool injected = false;
    std::vector<std::string> postedTexts;
    std::vector<uint64_t> requestedRevisionIds;
    bool operator==(const OutlookNativeMacInjectionValidationReport&) const = default;
};

class OutlookNativeMacOutputValidation final {
public:
    OutlookNativeMacOutputValidation() = delete;

    using SurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(uint64_t revisionId)>;

    // The executor's render with the plan and proof, the current surface from the provider, and
    // a commit that shows (rolling back when the show fails) or clears as it is told.
    static Async<OutlookNativeMacRenderValidationReport> render(SuggestionDisplayPlan displayPlan,
                                                                SuggestionSurfaceState surfaceProof,
                                                                SurfaceProvider currentSurfaceProvider);

    // The executor's inject into a target of `injectionTargetSurface` (none when absent); the
    // recording injector posts every text it is handed.
    static Async<OutlookNativeMacInjectionValidationReport> inject(
        SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
        SuggestionSurfaceState renderedSurfaceProof, std::optional<SuggestionSurfaceState> injectionTargetSurface,
        SurfaceProvider verificationSurfaceProvider);
};

}  // namespace corvaline
