#pragma once

// The output executor every native app follows (Messages, Outlook, ...): it draws suggestions as
// ghost text over the app's compose field and types accepted text into it. Before drawing it
// reads the field again and lets the render proof rule decide (no read when the commit says no
// draw could land now); before typing it finds the field
// once more and lets the injection proof rule decide; every change of the screen goes through
// the coordinator's one-shot commits, so the coordinator learns each outcome exactly once.
//
// A product's executor derives from this template with its own surface adapter, overlay
// interface and injection target, befriends it (the template builds it), and names its
// `StandardOverlay` (built on the toolkit renderer with the overlay's own configuration). Its
// standard injection target is the adapter's `injectionTarget`, unless it declares its own
// `standardInjectionTargetProvider`. Main thread only.

#include "Accessibility/AXUIElement.h"
#include "SuggestionHandoff/SuggestionRenderProofResolver.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"
#include "SurfaceAdapters/Injection/NativeTextInjecting.h"
#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"
#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayRenderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvaline {

// How an executor's one keyboard post goes, where it differs from the plain road.
struct NativeMacKeyboardPost {
    // Runs inside the authorization's post, before the injector, so that no other main-thread
    // work comes between the check and the host change; false ends the post with
    // `hostChangeFailureReason` and types nothing. Absent: nothing runs first.
    std::function<bool()> hostChangeBeforeInjection{};
    std::string hostChangeFailureReason{};
    // What the injector asks before it makes and before it posts its events; absent: whether
    // the authorization still lets keyboard events go.
    std::function<bool()> injectorShouldContinue{};
    // The reason when the authorization runs nothing.
    std::string refusedReason = "acceptanceInvalidatedBeforePost";
};

// The steps that do not depend on the product.
struct NativeMacOutputSteps {
    NativeMacOutputSteps() = delete;

    // The one keyboard post of an injection: the injector runs inside the authorization's post
    // and its result is mapped for the hand-off. `afterSucceededPost` runs only when posting
    // reported true and the injector succeeded.
    static SuggestionInjectionResult post(const std::string& text, const NativeTextInjecting& textInjector,
                                          const SuggestionInjectionPostAuthorization& postAuthorization,
                                          const NativeMacKeyboardPost& keyboardPost,
                                          const std::function<void()>& afterSucceededPost);
    // A clear step made now: it runs the hide prepared now (which hides the panel showing now
    // and no later one), then `forgetVisiblePlan`, whether or not a panel was hidden.
    static std::function<void()> boundedOverlayClear(std::function<void()> preparedHide,
                                                     std::function<void()> forgetVisiblePlan);
    // Whether the freshly found target still proves the acceptance's and the render's surface.
    static bool targetProvesInjection(const SuggestionSurfaceState& targetSurface,
                                      const SuggestionSurfaceState& surfaceProof,
                                      const SuggestionSurfaceState& renderedSurfaceProof);
};

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
class NativeMacOutputExecutorTemplate : public SuggestionSurfaceRendering,
                                        public SuggestionSurfaceInjecting,
                                        public std::enable_shared_from_this<Executor> {
public:
    using RootProvider = std::function<std::optional<AXUIElement>()>;
    using RenderSurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(const AXUIElement&, uint64_t)>;
    using SurfaceAdapterType = SurfaceAdapter;
    using Displaying = DisplayingType;
    using InjectionTarget = InjectionTargetType;
    using InjectionTargetProvider = std::function<std::optional<InjectionTarget>(const AXUIElement&, uint64_t)>;

    // The designated form. An absent render surface provider is the default one.
    static std::shared_ptr<Executor> make(SurfaceAdapter surfaceAdapter,
                                          std::shared_ptr<const NativeTextInjecting> textInjector,
                                          std::shared_ptr<Displaying> overlay, RootProvider rootProvider,
                                          RenderSurfaceProvider renderSurfaceProvider,
                                          InjectionTargetProvider injectionTargetProvider);

    // The runtime's form: the executor's standard overlay, the default render read and its
    // standard injection target provider. (This and the next are member templates so that an
    // executor compiled once by explicit instantiation need not have what they ask for.)
    template <class Made = Executor>
    static std::shared_ptr<Made> make(SurfaceAdapter surfaceAdapter,
                                      std::shared_ptr<const NativeTextInjecting> textInjector,
                                      RootProvider rootProvider) {
        using Overlay = typename Made::StandardOverlay;
        auto overlay = std::make_shared<Overlay>(AppKitGhostTextOverlayRenderer::make(Overlay::configuration()));
        auto targets = Executor::standardInjectionTargetProvider(surfaceAdapter);
        return make(std::move(surfaceAdapter), std::move(textInjector), std::move(overlay), std::move(rootProvider),
                    nullptr, std::move(targets));
    }

    // The adapter's own injection target, read again at each call.
    template <class Adapter = SurfaceAdapter>
    static InjectionTargetProvider standardInjectionTargetProvider(Adapter surfaceAdapter) {
        return [surfaceAdapter = std::move(surfaceAdapter)](const AXUIElement& root, uint64_t revisionId) {
            return surfaceAdapter.injectionTarget(std::optional<AXUIElement>(root), revisionId);
        };
    }

    // The surface adapter's state read over the live reader, with the given root and revision.
    static RenderSurfaceProvider defaultRenderSurfaceProvider(SurfaceAdapter surfaceAdapter);

    const SurfaceAdapter& surfaceAdapter() const { return *surfaceAdapter_; }
    const std::shared_ptr<Displaying>& overlay() const { return overlay_; }
    const std::optional<SuggestionDisplayPlan>& visibleDisplayPlan() const { return visibleDisplayPlan_; }

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override;
    Async<bool> clear(SuggestionDisplayPlan, std::shared_ptr<SuggestionClearCommit> commit) override;
    Async<bool> clearSuggestion(std::optional<std::string> surfaceID,
                                std::shared_ptr<SuggestionClearCommit> commit) override;
    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
                                            SuggestionSurfaceState renderedSurfaceProof,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                            std::function<bool()> shouldContinue) override;

    // The steps, synchronous, for the self-checks and for executors built around them. An
    // executor that carries typed text into its adapter's draft truth does so in
    // `afterSucceededPost`, run only when posting reported true and the injector succeeded,
    // before the result is mapped.
    SuggestionRenderResult renderNow(const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& surfaceProof,
                                     SuggestionRenderCommit& commit);
    bool clearSuggestionNow(const std::optional<std::string>& surfaceID, SuggestionClearCommit& commit);
    SuggestionInjectionResult injectNow(const SuggestionAuthorizedInjection& injection,
                                        const SuggestionSurfaceState& surfaceProof,
                                        const SuggestionSurfaceState& renderedSurfaceProof,
                                        const SuggestionInjectionPostAuthorization& postAuthorization,
                                        const std::function<bool()>& shouldContinue,
                                        const std::function<void()>& afterSucceededPost = {});

    // MARK: Where an executor's road differs; an executor hides these with its own.

    // Render without a root or a fresh surface: rejected with this reason, or, when absent, the
    // render proof rule decides with no current surface.
    static std::optional<SuggestionRenderRejectionReason> missingRenderSurfaceRejection();

    // A target that failed the injection proof: the result, or a target that passes it.
    using ProofRetry = std::variant<InjectionTarget, SuggestionInjectionResult>;
    ProofRetry retryRejectedInjectionProof(const std::function<std::optional<InjectionTarget>()>&,
                                           const SuggestionSurfaceState&, const SuggestionSurfaceState&,
                                           const std::function<bool()>&) const;

    NativeMacKeyboardPost keyboardPost(const InjectionTarget&, const SuggestionSurfaceState&,
                                       const SuggestionSurfaceState&, const std::function<bool()>&) const;

protected:
    NativeMacOutputExecutorTemplate() = default;

private:
    // Hides what is shown now and forgets the visible plan.
    std::function<void()> physicalClear();

    // Always set by make; optional only so that adapters need no empty form.
    std::optional<SurfaceAdapter> surfaceAdapter_;
    std::shared_ptr<const NativeTextInjecting> textInjector_;
    RootProvider rootProvider_;
    std::shared_ptr<Displaying> overlay_;
    RenderSurfaceProvider renderSurfaceProvider_;
    InjectionTargetProvider injectionTargetProvider_;
    std::optional<SuggestionDisplayPlan> visibleDisplayPlan_;
};

// The operations are defined outside the class, so that they are not inline: where a product's
// executor declares its template `extern template class`, the sources that build or call the
// executor do not compile them again (g++ compiles an inline member wherever it is used when it
// optimizes, the declaration notwithstanding); the executor's own source compiles them once.

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
std::shared_ptr<Executor>
NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>::make(
    SurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
    std::shared_ptr<Displaying> overlay, RootProvider rootProvider, RenderSurfaceProvider renderSurfaceProvider,
    InjectionTargetProvider injectionTargetProvider) {
    if (!renderSurfaceProvider) renderSurfaceProvider = Executor::defaultRenderSurfaceProvider(surfaceAdapter);
    auto executor = std::shared_ptr<Executor>(new Executor());
    auto& fields = static_cast<NativeMacOutputExecutorTemplate&>(*executor);
    fields.surfaceAdapter_ = std::move(surfaceAdapter);
    fields.textInjector_ = std::move(textInjector);
    fields.rootProvider_ = std::move(rootProvider);
    fields.overlay_ = std::move(overlay);
    fields.renderSurfaceProvider_ = std::move(renderSurfaceProvider);
    fields.injectionTargetProvider_ = std::move(injectionTargetProvider);
    return executor;
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
auto NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType,
                                     InjectionTargetType>::defaultRenderSurfaceProvider(SurfaceAdapter surfaceAdapter)
    -> RenderSurfaceProvider {
    return [surfaceAdapter = std::move(surfaceAdapter)](const AXUIElement& root, uint64_t revisionId) {
        return surfaceAdapter.suggestionSurfaceState(std::optional<AXUIElement>(root), revisionId);
    };
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
Async<SuggestionRenderResult>
NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>::render(
    SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof, std::shared_ptr<SuggestionRenderCommit> commit) {
    co_return renderNow(plan, surfaceProof, *commit);
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
Async<bool> NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>::clear(
    SuggestionDisplayPlan, std::shared_ptr<SuggestionClearCommit> commit) {
    co_return commit->perform(physicalClear());
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
Async<bool>
NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>::clearSuggestion(
    std::optional<std::string> surfaceID, std::shared_ptr<SuggestionClearCommit> commit) {
    co_return clearSuggestionNow(surfaceID, *commit);
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
Async<SuggestionInjectionResult>
NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    std::function<bool()> shouldContinue) {
    if (!postAuthorization) co_return SuggestionInjectionResult::notAttempted("acceptanceInvalidatedBeforePost");
    co_return injectNow(injection, surfaceProof, renderedSurfaceProof, *postAuthorization, shouldContinue);
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
SuggestionRenderResult
NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>::renderNow(
    const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& surfaceProof, SuggestionRenderCommit& commit) {
    if (auto refused = commit.refusalBeforeRead()) return *refused;
    // Without a read, either the executor's own reason, or the proof rule decides on no surface.
    const auto missing = Executor::missingRenderSurfaceRejection();
    const auto root = rootProvider_();
    if (!root && missing) return commit.reject(*missing, physicalClear());
    const auto current =
        root ? renderSurfaceProvider_(*root, surfaceProof.revisionId) : std::optional<SuggestionSurfaceState>();
    if (!current && missing) return commit.reject(*missing, physicalClear());
    const auto resolution =
        SuggestionRenderProofResolver::resolve(surfaceProof, plan.expectedDraft(), current, plan.requiredInlineWidth());
    if (const auto* rejected = resolution.template as<SuggestionRenderProofResolution::Rejected>()) {
        return commit.reject(SuggestionRenderRejectionReason::renderProof(rejected->rejection), physicalClear());
    }
    if (const auto* changed = resolution.template as<SuggestionRenderProofResolution::PlacementChanged>()) {
        return commit.reportPlacementChange(changed->surface, physicalClear());
    }
    const auto& ready = resolution.template as<SuggestionRenderProofResolution::Ready>()->surface;
    const auto* placement = ready.readyPlacement();
    if (!placement) return commit.reject(SuggestionRenderRejectionReason::missingPlacement(), physicalClear());
    auto prepared = overlay_->prepareShowForPlan(plan.suggestionText(), *placement, plan, ready);
    if (!prepared) return commit.reject(SuggestionRenderRejectionReason::overlayRejected(), physicalClear());
    const std::weak_ptr<Executor> weak = this->weak_from_this();
    const auto physicalShow = [weak, show = std::move(*prepared), plan] {
        const bool shown = show();
        if (const auto executor = weak.lock()) {
            auto& fields = static_cast<NativeMacOutputExecutorTemplate&>(*executor);
            if (shown) {
                fields.visibleDisplayPlan_ = plan;
            } else {
                fields.visibleDisplayPlan_.reset();
            }
        }
        return shown;
    };
    const auto rollbackToEmpty = [weak] {
        if (const auto executor = weak.lock()) {
            auto& fields = static_cast<NativeMacOutputExecutorTemplate&>(*executor);
            fields.overlay_->hide();
            fields.visibleDisplayPlan_.reset();
        }
    };
    return commit.show(ready, physicalShow, rollbackToEmpty);
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
bool NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>::clearSuggestionNow(
    const std::optional<std::string>& surfaceID, SuggestionClearCommit& commit) {
    if (surfaceID && visibleDisplayPlan_ && visibleDisplayPlan_->surfaceID() != *surfaceID) {
        // The ghost text on screen belongs to another field and stays.
        return commit.perform([] {});
    }
    return commit.perform(physicalClear());
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
SuggestionInjectionResult
NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>::injectNow(
    const SuggestionAuthorizedInjection& injection, const SuggestionSurfaceState& surfaceProof,
    const SuggestionSurfaceState& renderedSurfaceProof, const SuggestionInjectionPostAuthorization& postAuthorization,
    const std::function<bool()>& shouldContinue, const std::function<void()>& afterSucceededPost) {
    if (injection.textToInject().empty()) return SuggestionInjectionResult::notAttempted("emptyText");
    const auto root = rootProvider_();
    if (!root) return SuggestionInjectionResult::notAttempted("rootMissing");
    auto target = injectionTargetProvider_(*root, surfaceProof.revisionId);
    if (!target) return SuggestionInjectionResult::notAttempted("injectionTargetMissing");
    if (!NativeMacOutputSteps::targetProvesInjection(target->surface, surfaceProof, renderedSurfaceProof)) {
        auto retried = static_cast<const Executor&>(*this).retryRejectedInjectionProof(
            [this, &root, &surfaceProof] { return injectionTargetProvider_(*root, surfaceProof.revisionId); },
            surfaceProof, renderedSurfaceProof, shouldContinue);
        if (auto* failed = std::get_if<SuggestionInjectionResult>(&retried)) return std::move(*failed);
        target = std::move(std::get<InjectionTarget>(retried));
    }
    if (!shouldContinue || !shouldContinue()) return SuggestionInjectionResult::notAttempted("cancelledBeforeWrite");
    const auto keyboardPost =
        static_cast<const Executor&>(*this).keyboardPost(*target, surfaceProof, renderedSurfaceProof, shouldContinue);
    return NativeMacOutputSteps::post(injection.textToInject(), *textInjector_, postAuthorization, keyboardPost,
                                      afterSucceededPost);
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
std::optional<SuggestionRenderRejectionReason> NativeMacOutputExecutorTemplate<
    Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>::missingRenderSurfaceRejection() {
    return SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceMissing);
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
auto NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>::
    retryRejectedInjectionProof(const std::function<std::optional<InjectionTarget>()>&, const SuggestionSurfaceState&,
                                const SuggestionSurfaceState&, const std::function<bool()>&) const -> ProofRetry {
    return SuggestionInjectionResult::notAttempted("surfaceProofRejectedBeforePost");
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
NativeMacKeyboardPost
NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>::keyboardPost(
    const InjectionTarget&, const SuggestionSurfaceState&, const SuggestionSurfaceState&,
    const std::function<bool()>&) const {
    return {};
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType>
std::function<void()>
NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>::physicalClear() {
    const std::weak_ptr<Executor> weak = this->weak_from_this();
    return NativeMacOutputSteps::boundedOverlayClear(overlay_->prepareHide(), [weak] {
        if (const auto executor = weak.lock()) {
            static_cast<NativeMacOutputExecutorTemplate&>(*executor).visibleDisplayPlan_.reset();
        }
    });
}

}  // namespace corvaline
