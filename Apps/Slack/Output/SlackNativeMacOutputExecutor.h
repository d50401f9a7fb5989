#pragma once

// Draws suggestions over Slack's composer with Slack's own overlay and types accepted text into
// it. The roads are the native executor template's: re-read the composer and let the render
// proof rule decide before drawing, re-read it and let the injection proof rule decide before
// the one keyboard post, and change the screen only inside the coordinator's one-shot commits.
// The composer is read through the adapter's leased read without the conversation.

#include "Accessibility/AXUIElement.h"
#include "Apps/Slack/Extraction/SlackNativeMacSurfaceAdapter.h"
#include "Apps/Slack/Output/SlackGhostTextOverlay.h"
#include "Platform/Core/Concurrency/Async.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"
#include "SurfaceAdapters/Injection/NativeTextInjecting.h"
#include "SurfaceAdapters/Output/NativeMacProvidedOutputExecutor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {

class SlackNativeMacOutputExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    using RootProvider = std::function<std::optional<AXUIElement>()>;
    using RenderSurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(const AXUIElement&, uint64_t)>;
    using InjectionTargetProvider =
        std::function<std::optional<SlackNativeMacInjectionTarget>(const AXUIElement&, uint64_t)>;

    // The runtime's form: a new Slack overlay and both default providers.
    static std::shared_ptr<SlackNativeMacOutputExecutor> make(SlackNativeMacSurfaceAdapter surfaceAdapter,
                                                              std::shared_ptr<const NativeTextInjecting> textInjector,
                                                              RootProvider rootProvider);
    static std::shared_ptr<SlackNativeMacOutputExecutor> make(SlackNativeMacSurfaceAdapter surfaceAdapter,
                                                              std::shared_ptr<const NativeTextInjecting> textInjector,
                                                              std::shared_ptr<SlackGhostTextDisplaying> overlay,
                                                              RootProvider rootProvider);
    // An absent render surface provider is the default one.
    static std::shared_ptr<SlackNativeMacOutputExecutor> make(SlackNativeMacSurfaceAdapter surfaceAdapter,
                                                              std::shared_ptr<const NativeTextInjecting> textInjector,
                                                              std::shared_ptr<SlackGhostTextDisplaying> overlay,
                                                              RootProvider rootProvider,
                                                              RenderSurfaceProvider renderSurfaceProvider,
                                                              InjectionTargetProvider injectionTargetProvider);

    // Both read the composer through the leased read with the conversation left unread.
    static RenderSurfaceProvider defaultRenderSurfaceProvider(SlackNativeMacSurfaceAdapter surfaceAdapter);
    static InjectionTargetProvider defaultInjectionTargetProvider(SlackNativeMacSurfaceAdapter surfaceAdapter);

    // The injection proof rule with its default placement compatibility.
    static bool canInject(const SuggestionSurfaceState& liveSurface, const SuggestionSurfaceState& currentProof,
                          const SuggestionSurfaceState& renderedProof);

    const std::optional<SuggestionDisplayPlan>& visibleDisplayPlan() const { return roads_->visibleDisplayPlan(); }
    const std::shared_ptr<SlackGhostTextDisplaying>& overlay() const { return overlay_; }

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override;
    Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit> commit) override;
    Async<bool> clearSuggestion(std::optional<std::string> surfaceID,
                                std::shared_ptr<SuggestionClearCommit> commit) override;
    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
                                            SuggestionSurfaceState renderedSurfaceProof,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                            std::function<bool()> shouldContinue) override;

private:
    SlackNativeMacOutputExecutor(std::shared_ptr<SlackGhostTextDisplaying> overlay,
                                 std::shared_ptr<NativeMacProvidedOutputExecutor> roads);

    std::shared_ptr<SlackGhostTextDisplaying> overlay_;
    // The template's render, clear and inject roads, drawing through Slack's overlay.
    std::shared_ptr<NativeMacProvidedOutputExecutor> roads_;
};

}  // namespace corvaline
