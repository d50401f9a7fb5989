#pragma once

// Draws suggestions over the Notes body and types accepted text into it, with the native
// executors' steps, checks and reasons. Its surface proofs come from the Notes adapter that the
// runtime reads through (shared, not copied), so renders and injections use that adapter's draft
// truth; after typing, the typed text is carried into it.

#include "Accessibility/AXUIElement.h"
#include "Apps/Notes/Extraction/NotesNativeMacSurfaceAdapter.h"
#include "Apps/Notes/Output/NotesGhostTextOverlay.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"
#include "SurfaceAdapters/Injection/NativeTextInjecting.h"
#include "SurfaceAdapters/Output/NativeMacProvidedOutputExecutor.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvaline {

class NotesNativeMacOutputExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    using RootProvider = std::function<std::optional<AXUIElement>()>;
    using RenderSurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(const AXUIElement&, uint64_t)>;
    using InjectionTargetProvider =
        std::function<std::optional<NotesNativeMacInjectionTarget>(const AXUIElement&, uint64_t)>;

    // The runtime's form: the Notes overlay, and both providers reading through the adapter.
    static std::shared_ptr<NotesNativeMacOutputExecutor> make(
        std::shared_ptr<NotesNativeMacSurfaceAdapter> surfaceAdapter,
        std::shared_ptr<const NativeTextInjecting> textInjector, RootProvider rootProvider);
    // An absent render surface provider is the default one.
    static std::shared_ptr<NotesNativeMacOutputExecutor> make(
        std::shared_ptr<NotesNativeMacSurfaceAdapter> surfaceAdapter,
        std::shared_ptr<const NativeTextInjecting> textInjector, std::shared_ptr<NotesGhostTextDisplaying> overlay,
        RootProvider rootProvider, RenderSurfaceProvider renderSurfaceProvider,
        InjectionTargetProvider injectionTargetProvider);

    // The adapter's observation-aware state read.
    static RenderSurfaceProvider defaultRenderSurfaceProvider(std::shared_ptr<NotesNativeMacSurfaceAdapter> adapter);
    // The adapter's injection target: present only while its observation is of the proved surface.
    static InjectionTargetProvider standardInjectionTargetProvider(
        std::shared_ptr<NotesNativeMacSurfaceAdapter> adapter);

    const std::shared_ptr<NotesNativeMacSurfaceAdapter>& surfaceAdapter() const { return surfaceAdapter_; }
    const std::optional<SuggestionDisplayPlan>& visibleDisplayPlan() const { return steps_->visibleDisplayPlan(); }
    const std::shared_ptr<NotesGhostTextDisplaying>& overlay() const { return steps_->overlay(); }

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
    NotesNativeMacOutputExecutor(std::shared_ptr<NotesNativeMacSurfaceAdapter> surfaceAdapter,
                                 std::shared_ptr<NativeMacProvidedOutputExecutor> steps);

    std::shared_ptr<NotesNativeMacSurfaceAdapter> surfaceAdapter_;
    // The native executor steps over the Notes providers, overlay and injector; it holds the
    // visible display plan.
    std::shared_ptr<NativeMacProvidedOutputExecutor> steps_;
};

}  // namespace corvaline
