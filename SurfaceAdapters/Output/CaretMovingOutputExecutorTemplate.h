#pragma once

// The native executor template for composers whose caret may sit elsewhere than the end of the
// proven draft: before the keystrokes, inside the same authorized post (so that the check and
// the host change are not separated by other main-thread work), the caret is moved to the end
// of the draft when the executor's rule asks for it. A failed move types nothing. The injector
// asks the caller's continuation, and an authorization that runs nothing is reported as
// invalidated before any host change.
//
// The rule is `Executor::shouldMoveCaretBeforeInjection`; by default the shared one of
// NativeMacCaretMoveRules. The runtime's form builds the executor's `StandardOverlay` and
// `StandardCaretPositioner`. Main thread only.

#include "SurfaceAdapters/Output/NativeMacCaretPositioning.h"
#include "SurfaceAdapters/Output/NativeMacOutputExecutorTemplate.h"

#include <functional>
#include <memory>
#include <utility>

namespace corvaline {

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType, class CaretPositioning>
class CaretMovingOutputExecutorTemplate
    : public NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType> {
public:
    using Base = NativeMacOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType>;
    using typename Base::InjectionTargetProvider;
    using typename Base::RenderSurfaceProvider;
    using typename Base::RootProvider;

    // The designated form. An absent render surface provider is the default one.
    static std::shared_ptr<Executor> make(SurfaceAdapter surfaceAdapter,
                                          std::shared_ptr<const NativeTextInjecting> textInjector,
                                          std::shared_ptr<DisplayingType> overlay,
                                          std::shared_ptr<const CaretPositioning> caretPositioner,
                                          RootProvider rootProvider, RenderSurfaceProvider renderSurfaceProvider,
                                          InjectionTargetProvider injectionTargetProvider);

    // The runtime's form: the executor's standard overlay and positioner, the default render read
    // and its standard injection target provider. (A member template, so that an executor compiled
    // once by explicit instantiation need not have what it asks for.)
    template <class Made = Executor>
    static std::shared_ptr<Made> make(SurfaceAdapter surfaceAdapter,
                                      std::shared_ptr<const NativeTextInjecting> textInjector,
                                      RootProvider rootProvider) {
        auto targets = Executor::standardInjectionTargetProvider(surfaceAdapter);
        return make(std::move(surfaceAdapter), std::move(textInjector),
                    std::make_shared<typename Made::StandardOverlay>(),
                    std::make_shared<typename Made::StandardCaretPositioner>(), std::move(rootProvider), nullptr,
                    std::move(targets));
    }

    const std::shared_ptr<const CaretPositioning>& caretPositioner() const { return caretPositioner_; }

    static bool shouldMoveCaretBeforeInjection(const SuggestionSurfaceState& liveSurface,
                                               const SuggestionSurfaceState& currentProof,
                                               const SuggestionSurfaceState& renderedProof) {
        return NativeMacCaretMoveRules::shouldMoveCaretBeforeInjection(liveSurface, currentProof, renderedProof);
    }

    NativeMacKeyboardPost keyboardPost(const InjectionTargetType& target, const SuggestionSurfaceState& surfaceProof,
                                       const SuggestionSurfaceState& renderedSurfaceProof,
                                       const std::function<bool()>& shouldContinue) const;

protected:
    CaretMovingOutputExecutorTemplate() = default;

private:
    std::shared_ptr<const CaretPositioning> caretPositioner_;
};

// Defined outside the class, so that they are not inline: where a product's executor declares its
// template `extern template class`, the sources that build or call the executor do not compile
// them again (g++ compiles an inline member wherever it is used when it optimizes, the declaration
// notwithstanding); the executor's own source compiles them once.

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType, class CaretPositioning>
std::shared_ptr<Executor>
CaretMovingOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType,
                                  CaretPositioning>::make(SurfaceAdapter surfaceAdapter,
                                                          std::shared_ptr<const NativeTextInjecting> textInjector,
                                                          std::shared_ptr<DisplayingType> overlay,
                                                          std::shared_ptr<const CaretPositioning> caretPositioner,
                                                          RootProvider rootProvider,
                                                          RenderSurfaceProvider renderSurfaceProvider,
                                                          InjectionTargetProvider injectionTargetProvider) {
    auto executor =
        Base::make(std::move(surfaceAdapter), std::move(textInjector), std::move(overlay), std::move(rootProvider),
                   std::move(renderSurfaceProvider), std::move(injectionTargetProvider));
    static_cast<CaretMovingOutputExecutorTemplate&>(*executor).caretPositioner_ = std::move(caretPositioner);
    return executor;
}

template <class Executor, class SurfaceAdapter, class DisplayingType, class InjectionTargetType, class CaretPositioning>
NativeMacKeyboardPost
CaretMovingOutputExecutorTemplate<Executor, SurfaceAdapter, DisplayingType, InjectionTargetType,
                                  CaretPositioning>::keyboardPost(const InjectionTargetType& target,
                                                                  const SuggestionSurfaceState& surfaceProof,
                                                                  const SuggestionSurfaceState& renderedSurfaceProof,
                                                                  const std::function<bool()>& shouldContinue) const {
    NativeMacKeyboardPost post{.injectorShouldContinue = shouldContinue,
                               .refusedReason = "acceptanceInvalidatedBeforeHostMutation"};
    if (Executor::shouldMoveCaretBeforeInjection(target.surface, surfaceProof, renderedSurfaceProof)) {
        post.hostChangeBeforeInjection = [positioner = caretPositioner_, element = target.element,
                                          draft = surfaceProof.draft] {
            return positioner && positioner->moveCaretToDraftEnd(element, draft);
        };
        post.hostChangeFailureReason = "caretMoveFailedBeforePost";
    }
    return post;
}

}  // namespace corvaline
