#pragma once

// Draws suggestions over the Messages compose field and types accepted text into it. Before
// drawing it reads the field again and lets the render proof rule decide; before typing it reads
// the field once more and lets the injection proof rule decide; every change of the screen goes
// through the coordinator's one-shot commits. The other native-app executors follow it.

#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"
#include "SurfaceAdapters/Common/Injection/NativeTextInjecting.h"
#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Messages/NativeMac/Output/MessagesGhostTextOverlay.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvaline {

class MessagesNativeMacOutputExecutor final : public SuggestionSurfaceRendering,
                                              public SuggestionSurfaceInjecting,
                                              public std::enable_shared_from_this<MessagesNativeMacOutputExecutor> {
public:
    using RootProvider = std::function<std::optional<AXUIElement>()>;
    using RenderSurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(const AXUIElement&, uint64_t)>;
    using InjectionTarget = MessagesNativeMacInjectionTarget<AXUIElement>;
    using InjectionTargetProvider = std::function<std::optional<InjectionTarget>(const AXUIElement&, uint64_t)>;

    // The runtime's form: the Messages overlay, the default render surface provider and the
    // standard injection target provider.
    static std::shared_ptr<MessagesNativeMacOutputExecutor> make(MessagesNativeMacSurfaceAdapter surfaceAdapter,
                                                                 std::shared_ptr<const NativeTextInjecting> textInjector,
                                                                 RootProvider rootProvider);
    // An absent render surface provider is the default one.
    static std::shared_ptr<MessagesNativeMacOutputExecutor> make(
        MessagesNativeMacSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
        std::shared_ptr<MessagesGhostTextDisplaying> overlay, RootProvider rootProvider,
        RenderSurfaceProvider renderSurfaceProvider, InjectionTargetProvider injectionTargetProvider);

    // The surface adapter's state read over the live reader; it never reads the transcript.
    static RenderSurfaceProvider defaultRenderSurfaceProvider(MessagesNativeMacSurfaceAdapter surfaceAdapter);
    // The compose field found again, its facts read without the transcript, and their state.
    static InjectionTargetProvider standardInjectionTargetProvider(MessagesNativeMacSurfaceAdapter surfaceAdapter);

    const std::optional<SuggestionDisplayPlan>& visibleDisplayPlan() const { return visibleDisplayPlan_; }
    const std::shared_ptr<MessagesGhostTextDisplaying>& overlay() const { return overlay_; }

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override;
    Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit> commit) override;
    Async<bool> clearSuggestion(std::optional<std::string> surfaceID,
                                std::shared_ptr<SuggestionClearCommit> commit) override;
    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
                                            SuggestionSurfaceState renderedSurfaceProof,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                            std::function<bool()> shouldContinue) override;

    // The steps of the template, synchronous, for the native executors built on it. An executor
    // that carries typed text into its adapter's draft truth does so in `afterSucceededPost`, run
    // only when posting reported true and the injector succeeded, before the result is mapped.
    SuggestionRenderResult renderNow(const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& surfaceProof,
                                     SuggestionRenderCommit& commit);
    bool clearSuggestionNow(const std::optional<std::string>& surfaceID, SuggestionClearCommit& commit);
    SuggestionInjectionResult injectNow(const SuggestionAuthorizedInjection& injection,
                                        const SuggestionSurfaceState& surfaceProof,
                                        const SuggestionSurfaceState& renderedSurfaceProof,
                                        const SuggestionInjectionPostAuthorization& postAuthorization,
                                        const std::function<bool()>& shouldContinue,
                                        const std::function<void()>& afterSucceededPost = {});

private:
    MessagesNativeMacOutputExecutor(MessagesNativeMacSurfaceAdapter surfaceAdapter,
                                    std::shared_ptr<const NativeTextInjecting> textInjector,
                                    std::shared_ptr<MessagesGhostTextDisplaying> overlay, RootProvider rootProvider,
                                    RenderSurfaceProvider renderSurfaceProvider,
                                    InjectionTargetProvider injectionTargetProvider);

    // Hides what is shown and forgets the visible plan.
    std::function<void()> physicalClear();

    MessagesNativeMacSurfaceAdapter surfaceAdapter_;
    std::shared_ptr<const NativeTextInjecting> textInjector_;
    RootProvider rootProvider_;
    std::shared_ptr<MessagesGhostTextDisplaying> overlay_;
    RenderSurfaceProvider renderSurfaceProvider_;
    InjectionTargetProvider injectionTargetProvider_;
    std::optional<SuggestionDisplayPlan> visibleDisplayPlan_;
};

}  // namespace corvaline
