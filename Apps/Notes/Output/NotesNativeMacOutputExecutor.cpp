#include "Apps/Notes/Output/NotesNativeMacOutputExecutor.h"

#include <string>
#include <utility>

namespace corvaline {

std::shared_ptr<NotesNativeMacOutputExecutor> NotesNativeMacOutputExecutor::make(
    std::shared_ptr<NotesNativeMacSurfaceAdapter> surfaceAdapter,
    std::shared_ptr<const NativeTextInjecting> textInjector, RootProvider rootProvider) {
    auto overlay =
        std::make_shared<NotesGhostTextOverlay>(AppKitGhostTextOverlayRenderer::make(NotesGhostTextOverlay::configuration()));
    auto targets = standardInjectionTargetProvider(surfaceAdapter);
    return make(std::move(surfaceAdapter), std::move(textInjector), std::move(overlay), std::move(rootProvider),
                nullptr, std::move(targets));
}

std::shared_ptr<NotesNativeMacOutputExecutor> NotesNativeMacOutputExecutor::make(
    std::shared_ptr<NotesNativeMacSurfaceAdapter> surfaceAdapter,
    std::shared_ptr<const NativeTextInjecting> textInjector, std::shared_ptr<NotesGhostTextDisplaying> overlay,
    RootProvider rootProvider, RenderSurfaceProvider renderSurfaceProvider,
    InjectionTargetProvider injectionTargetProvider) {
    if (!renderSurfaceProvider) renderSurfaceProvider = defaultRenderSurfaceProvider(surfaceAdapter);
    auto targets = [provider = std::move(injectionTargetProvider)](const AXUIElement& root, uint64_t revisionId)
        -> std::optional<NativeMacProvidedOutputExecutor::InjectionTarget> {
        if (!provider) return std::nullopt;
        auto target = provider(root, revisionId);
        if (!target) return std::nullopt;
        return NativeMacProvidedOutputExecutor::InjectionTarget{.surface = std::move(target->surface),
                                                                .element = std::move(target->element)};
    };
    // The steps never consult their own adapter: every read goes through the providers above.
    auto steps = NativeMacProvidedOutputExecutor::make(NativeMacProvidedSurfaceAdapter{}, std::move(textInjector),
                                                       std::move(overlay), std::move(rootProvider),
                                                       std::move(renderSurfaceProvider), std::move(targets));
    return std::shared_ptr<NotesNativeMacOutputExecutor>(
        new NotesNativeMacOutputExecutor(std::move(surfaceAdapter), std::move(steps)));
}

NotesNativeMacOutputExecutor::NotesNativeMacOutputExecutor(std::shared_ptr<NotesNativeMacSurfaceAdapter> surfaceAdapter,
                                                           std::shared_ptr<NativeMacProvidedOutputExecutor> steps)
    : surfaceAdapter_(std::move(surfaceAdapter)), steps_(std::move(steps)) {}

NotesNativeMacOutputExecutor::RenderSurfaceProvider NotesNativeMacOutputExecutor::defaultRenderSurfaceProvider(
    std::shared_ptr<NotesNativeMacSurfaceAdapter> adapter) {
    return [adapter = std::move(adapter)](const AXUIElement& root, uint64_t revisionId) {
        return adapter->suggestionSurfaceState(std::optional<AXUIElement>(root), revisionId);
    };
}

NotesNativeMacOutputExecutor::InjectionTargetProvider NotesNativeMacOutputExecutor::standardInjectionTargetProvider(
    std::shared_ptr<NotesNativeMacSurfaceAdapter> adapter) {
    return [adapter = std::move(adapter)](const AXUIElement& root, uint64_t revisionId) {
        return adapter->injectionTarget(std::optional<AXUIElement>(root), revisionId);
    };
}

Async<SuggestionRenderResult> NotesNativeMacOutputExecutor::render(SuggestionDisplayPlan plan,
                                                                   SuggestionSurfaceState surfaceProof,
                                                                   std::shared_ptr<SuggestionRenderCommit> commit) {
    co_return steps_->renderNow(plan, surfaceProof, *commit);
}

Async<bool> NotesNativeMacOutputExecutor::clear(SuggestionDisplayPlan, std::shared_ptr<SuggestionClearCommit> commit) {
    // Without a surface identifier the clear always takes the ghost text down.
    co_return steps_->clearSuggestionNow(std::nullopt, *commit);
}

Async<bool> NotesNativeMacOutputExecutor::clearSuggestion(std::optional<std::string> surfaceID,
                                                          std::shared_ptr<SuggestionClearCommit> commit) {
    co_return steps_->clearSuggestionNow(surfaceID, *commit);
}

Async<SuggestionInjectionResult> NotesNativeMacOutputExecutor::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    std::function<bool()> shouldContinue) {
    if (!postAuthorization) co_return SuggestionInjectionResult::notAttempted("acceptanceInvalidatedBeforePost");
    const auto project = [this, &injection, &surfaceProof] {
        surfaceAdapter_->projectAuthorizedInsertion(injection.textToInject(), surfaceProof.surfaceID);
    };
    co_return steps_->injectNow(injection, surfaceProof, renderedSurfaceProof, *postAuthorization, shouldContinue,
                                project);
}

}  // namespace corvaline
