#include "SurfaceAdapters/Messages/NativeMac/Output/MessagesNativeMacOutputExecutor.h"

#include "SuggestionHandoff/SuggestionInjectionProofResolver.h"
#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"
#include "SuggestionHandoff/SuggestionRenderProofResolver.h"
#include "SurfaceAdapters/Common/Injection/NativeTextInjectionResult.h"

#include <string>
#include <utility>

namespace corvaline {

std::shared_ptr<MessagesNativeMacOutputExecutor> MessagesNativeMacOutputExecutor::make(
    MessagesNativeMacSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
    RootProvider rootProvider) {
    auto overlay = std::make_shared<MessagesGhostTextOverlay>(
        AppKitGhostTextOverlayRenderer::make(MessagesGhostTextOverlay::configuration()));
    return make(surfaceAdapter, std::move(textInjector), std::move(overlay), std::move(rootProvider), nullptr,
                standardInjectionTargetProvider(surfaceAdapter));
}

std::shared_ptr<MessagesNativeMacOutputExecutor> MessagesNativeMacOutputExecutor::make(
    MessagesNativeMacSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
    std::shared_ptr<MessagesGhostTextDisplaying> overlay, RootProvider rootProvider,
    RenderSurfaceProvider renderSurfaceProvider, InjectionTargetProvider injectionTargetProvider) {
    if (!renderSurfaceProvider) renderSurfaceProvider = defaultRenderSurfaceProvider(surfaceAdapter);
    return std::shared_ptr<MessagesNativeMacOutputExecutor>(new MessagesNativeMacOutputExecutor(
        surfaceAdapter, std::move(textInjector), std::move(overlay), std::move(rootProvider),
        std::move(renderSurfaceProvider), std::move(injectionTargetProvider)));
}

MessagesNativeMacOutputExecutor::MessagesNativeMacOutputExecutor(
    MessagesNativeMacSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
    std::shared_ptr<MessagesGhostTextDisplaying> overlay, RootProvider rootProvider,
    RenderSurfaceProvider renderSurfaceProvider, InjectionTargetProvider injectionTargetProvider)
    : surfaceAdapter_(surfaceAdapter),
      textInjector_(std::move(textInjector)),
      rootProvider_(std::move(rootProvider)),
      overlay_(std::move(overlay)),
      renderSurfaceProvider_(std::move(renderSurfaceProvider)),
      injectionTargetProvider_(std::move(injectionTargetProvider)) {}

MessagesNativeMacOutputExecutor::RenderSurfaceProvider MessagesNativeMacOutputExecutor::defaultRenderSurfaceProvider(
    MessagesNativeMacSurfaceAdapter surfaceAdapter) {
    return [surfaceAdapter](const AXUIElement& root, uint64_t revisionId) {
        return surfaceAdapter.suggestionSurfaceState(std::optional<AXUIElement>(root), revisionId);
    };
}

MessagesNativeMacOutputExecutor::InjectionTargetProvider
MessagesNativeMacOutputExecutor::standardInjectionTargetProvider(MessagesNativeMacSurfaceAdapter surfaceAdapter) {
    return [surfaceAdapter](const AXUIElement& root, uint64_t revisionId) -> std::optional<InjectionTarget> {
        const LiveAXReader reader;
        const std::optional<AXUIElement> application(root);
        const auto candidate = MessagesFocusedEditableFinder::find(application, reader);
        if (!candidate) return std::nullopt;
        const auto notRead = SurfaceContextEvidence<MessagesTranscriptContext>::notRead();
        const auto facts = surfaceAdapter.facts(*candidate, application, revisionId, reader, notRead);
        if (!facts) return std::nullopt;
        auto surface = MessagesSuggestionSurfaceStateBuilder::build(*facts);
        if (!surface) return std::nullopt;
        return InjectionTarget{.surface = std::move(*surface), .element = candidate->element};
    };
}

std::function<void()> MessagesNativeMacOutputExecutor::physicalClear() {
    auto hide = overlay_->prepareHide();
    std::weak_ptr<MessagesNativeMacOutputExecutor> weak = weak_from_this();
    return [hide = std::move(hide), weak] {
        hide();
        if (const auto executor = weak.lock()) executor->visibleDisplayPlan_.reset();
    };
}

SuggestionRenderResult MessagesNativeMacOutputExecutor::renderNow(const SuggestionDisplayPlan& plan,
                                                                  const SuggestionSurfaceState& surfaceProof,
                                                                  SuggestionRenderCommit& commit) {
    const auto missing =
        SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceMissing);
    const auto root = rootProvider_();
    if (!root) return commit.reject(missing, physicalClear());
    const auto current = renderSurfaceProvider_(*root, surfaceProof.revisionId);
    if (!current) return commit.reject(missing, physicalClear());
    const auto resolution =
        SuggestionRenderProofResolver::resolve(surfaceProof, plan.expectedDraft(), current, plan.requiredInlineWidth());
    if (const auto* rejected = resolution.as<SuggestionRenderProofResolution::Rejected>()) {
        return commit.reject(SuggestionRenderRejectionReason::renderProof(rejected->rejection), physicalClear());
    }
    if (const auto* changed = resolution.as<SuggestionRenderProofResolution::PlacementChanged>()) {
        return commit.reportPlacementChange(changed->surface, physicalClear());
    }
    const auto& ready = resolution.as<SuggestionRenderProofResolution::Ready>()->surface;
    const auto* placement = ready.readyPlacement();
    if (!placement) return commit.reject(SuggestionRenderRejectionReason::missingPlacement(), physicalClear());
    auto prepared = overlay_->prepareShowForPlan(plan.suggestionText(), *placement, plan, ready);
    if (!prepared) return commit.reject(SuggestionRenderRejectionReason::overlayRejected(), physicalClear());
    std::weak_ptr<MessagesNativeMacOutputExecutor> weak = weak_from_this();
    const auto physicalShow = [weak, show = std::move(*prepared), plan] {
        const bool shown = show();
        if (const auto executor = weak.lock()) {
            if (shown) {
                executor->visibleDisplayPlan_ = plan;
            } else {
                executor->visibleDisplayPlan_.reset();
            }
        }
        return shown;
    };
    const auto rollbackToEmpty = [weak] {
        if (const auto executor = weak.lock()) {
            executor->overlay_->hide();
            executor->visibleDisplayPlan_.reset();
        }
    };
    return commit.show(ready, physicalShow, rollbackToEmpty);
}

bool MessagesNativeMacOutputExecutor::clearSuggestionNow(const std::optional<std::string>& surfaceID,
                                                         SuggestionClearCommit& commit) {
    if (surfaceID && visibleDisplayPlan_ && visibleDisplayPlan_->surfaceID() != *surfaceID) {
        // The ghost text on screen belongs to another field and stays.
        return commit.perform([] {});
    }
    return commit.perform(physicalClear());
}

SuggestionInjectionResult MessagesNativeMacOutputExecutor::injectNow(
    const SuggestionAuthorizedInjection& injection, const SuggestionSurfaceState& surfaceProof,
    const SuggestionSurfaceState& renderedSurfaceProof, const SuggestionInjectionPostAuthorization& postAuthorization,
    const std::function<bool()>& shouldContinue) {
    if (injection.textToInject().empty()) return SuggestionInjectionResult::notAttempted("emptyText");
    const auto root = rootProvider_();
    if (!root) return SuggestionInjectionResult::notAttempted("rootMissing");
    const auto target = injectionTargetProvider_(*root, surfaceProof.revisionId);
    if (!target) return SuggestionInjectionResult::notAttempted("injectionTargetMissing");
    if (!SuggestionInjectionProofResolver::canInject(target->surface, surfaceProof, renderedSurfaceProof,
                                                     SuggestionInjectionPlacementCompatibility::isCompatible)) {
        return SuggestionInjectionResult::notAttempted("surfaceProofRejectedBeforePost");
    }
    if (!shouldContinue || !shouldContinue()) return SuggestionInjectionResult::notAttempted("cancelledBeforeWrite");
    std::optional<NativeTextInjectionResult> injected;
    const std::string& text = injection.textToInject();
    const bool posted = postAuthorization.postKeyboardEvent(
        [&](const SuggestionKeyboardEventPostDestination& destination) {
            injected = textInjector_->inject(text, destination,
                                             [&postAuthorization] { return postAuthorization.canDispatchKeyboardEvent(); });
            return injected->succeeded;
        });
    if (injected) return nativeTextInjection(*injected);
    if (posted) return nativeTextInjection(NativeTextInjectionResult::notAttempted("injectionResolutionMissing"));
    return SuggestionInjectionResult::notAttempted("acceptanceInvalidatedBeforePost");
}

Async<SuggestionRenderResult> MessagesNativeMacOutputExecutor::render(SuggestionDisplayPlan plan,
                                                                      SuggestionSurfaceState surfaceProof,
                                                                      std::shared_ptr<SuggestionRenderCommit> commit) {
    co_return renderNow(plan, surfaceProof, *commit);
}

Async<bool> MessagesNativeMacOutputExecutor::clear(SuggestionDisplayPlan, std::shared_ptr<SuggestionClearCommit> commit) {
    co_return commit->perform(physicalClear());
}

Async<bool> MessagesNativeMacOutputExecutor::clearSuggestion(std::optional<std::string> surfaceID,
                                                             std::shared_ptr<SuggestionClearCommit> commit) {
    co_return clearSuggestionNow(surfaceID, *commit);
}

Async<SuggestionInjectionResult> MessagesNativeMacOutputExecutor::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    std::function<bool()> shouldContinue) {
    if (!postAuthorization) co_return SuggestionInjectionResult::notAttempted("acceptanceInvalidatedBeforePost");
    co_return injectNow(injection, surfaceProof, renderedSurfaceProof, *postAuthorization, shouldContinue);
}

}  // namespace corvaline
