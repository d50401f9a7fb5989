#pragma once

// Self-checks of the Gmail executor's render and injection paths with a recording overlay and
// a recording injector. Nothing in the application calls them: they alone post under the
// unrestricted authorization, and only to their recording injector.

#include "SurfaceAdapters/Gmail/Browser/Output/GmailBrowserOutputExecutor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

struct GmailBrowserRenderValidationReport {
    SuggestionRenderResult result;
    std::optional<std::string> shownText;
    std::optional<SuggestionPlacement> shownPlacement;
    int64_t showCount = 0;
    int64_t hideCount = 0;
    std::vector<uint64_t> requestedRevisionIds;
    bool operator==(const GmailBrowserRenderValidationReport&) const = default;
};

struct GmailBrowserInjectionValidationReport {
    bool injected = false;
    std::vector<std::string> postedTexts;
    std::vector<uint64_t> requestedRevisionIds;
    bool operator==(const GmailBrowserInjectionValidationReport&) const = default;
};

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
