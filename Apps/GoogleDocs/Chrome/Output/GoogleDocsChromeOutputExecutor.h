#pragma once

// The output side of Docs in Chrome. It reads nothing from the browser itself: the render
// authorization, the live reads, the route check and the journal's bookkeeping come in as
// closures from the runtime host. It draws only after the render surface is authorized and the
// render proof resolved, and shows only while both capture fences still hold the authorization's
// snapshots, so that any input captured for the browser since prevents the show. While the host
// has not settled a recent keystroke a render ends cancelled before commit, the screen untouched.
// It types an accepted suggestion only after the injection rule accepts a fresh read, inside the
// post authorization, and reports the text to the journal only once it was posted. Main thread only.

#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeRenderSurfaceAuthorization.h"
#include "Apps/GoogleDocs/Output/GoogleDocsGhostTextDisplaying.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"
#include "SurfaceAdapters/Injection/NativeTextInjecting.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {

class GoogleDocsChromeOutputExecutor final : public SuggestionSurfaceRendering,
                                             public SuggestionSurfaceInjecting,
                                             public std::enable_shared_from_this<GoogleDocsChromeOutputExecutor> {
public:
    // Every closure runs on the main thread.
    using DidInjectText = std::function<void(const std::string& text, const std::string& surfaceID)>;
    using DidInject = std::function<void(const SuggestionAuthorizedInjection&, const SuggestionSurfaceState& live)>;
    using CanInjectIntoSurface = std::function<bool(const SuggestionSurfaceState&)>;
    using LiveSurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(uint64_t revisionId)>;
    using LiveInjectionSurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(
        const SuggestionSurfaceState& currentProof, const SuggestionSurfaceState& renderedProof)>;
    using RenderSurfaceAuthorizationProvider = std::function<GoogleDocsChromeRenderSurfaceAuthorizationResult(
        const SuggestionSurfaceState& currentProof, const SuggestionSurfaceState& renderedProof)>;

    struct Configuration {
        std::shared_ptr<const NativeTextInjecting> textInjector{};
        // Absent: a new Docs overlay.
        std::shared_ptr<GoogleDocsGhostTextDisplaying> overlay{};
        DidInjectText didInjectText{};
        DidInject didInject{};
        CanInjectIntoSurface canInjectIntoSurface{};
        LiveSurfaceProvider liveSurfaceProvider{};
        LiveInjectionSurfaceProvider liveInjectionSurfaceProvider{};
        RenderSurfaceAuthorizationProvider renderSurfaceAuthorizationProvider{};
        // Whether a full live read may stand in when the injection read is refused.
        bool allowsFullSurfaceInjectionFallback = false;
        std::string diagnosticAppBundleId{};
        std::string diagnosticBrowserKind{};
    };

    static std::shared_ptr<GoogleDocsChromeOutputExecutor> make(Configuration configuration);

    const std::shared_ptr<GoogleDocsGhostTextDisplaying>& overlay() const { return configuration_.overlay; }
    const std::optional<SuggestionDisplayPlan>& visibleDisplayPlan() const { return visibleDisplayPlan_; }
    const std::string& diagnosticAppBundleId() const { return configuration_.diagnosticAppBundleId; }
    const std::string& diagnosticBrowserKind() const { return configuration_.diagnosticBrowserKind; }

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override;
    Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit> commit) override;
    Async<bool> clearSuggestion(std::optional<std::string> surfaceID,
                                std::shared_ptr<SuggestionClearCommit> commit) override;
    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
                                            SuggestionSurfaceState renderedSurfaceProof,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                            std::function<bool()> shouldContinue) override;

    // The steps, synchronous.
    SuggestionRenderResult renderNow(const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& surfaceProof,
                                     SuggestionRenderCommit& commit);
    bool clearSuggestionNow(const std::optional<std::string>& surfaceID, SuggestionClearCommit& commit);
    SuggestionInjectionResult injectNow(const SuggestionAuthorizedInjection& injection,
                                        const SuggestionSurfaceState& surfaceProof,
                                        const SuggestionSurfaceState& renderedSurfaceProof,
                                        const SuggestionInjectionPostAuthorization& postAuthorization,
                                        const std::function<bool()>& shouldContinue);

private:
    explicit GoogleDocsChromeOutputExecutor(Configuration configuration);

    // Hides what is shown now and forgets the visible plan.
    std::function<void()> boundedOverlayClear();
    // The injection read when the rule accepts it; else, where allowed, a full live read the
    // caller still has to prove.
    std::optional<SuggestionSurfaceState> liveSurfaceForInjection(const SuggestionSurfaceState& surfaceProof,
                                                                  const SuggestionSurfaceState& renderedSurfaceProof) const;

    Configuration configuration_;
    std::optional<SuggestionDisplayPlan> visibleDisplayPlan_;
};

}  // namespace corvaline
