#pragma once

// The native executors' self-checks: a recording overlay and injector, a render surface provider
// that records the revisions it is asked for, and the render and injection checks themselves.
// Nothing in the application calls them: they alone post under the unrestricted authorization,
// and only to their recording injector.

#include "Platform/Core/Concurrency/Async.h"
#include "SurfaceAdapters/Injection/NativeTextInjecting.h"
#include "SurfaceAdapters/Output/NativeMacOutputExecutorTemplate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// Answers the configured result, and "cancelledBeforeAttempt" (nothing attempted) when its
// continuation check says no; keeps the text of every answer that succeeded.
class RecordingNativeTextInjector final : public NativeTextInjecting {
public:
    explicit RecordingNativeTextInjector(NativeTextInjectionResult result) : result_(std::move(result)) {}

    using NativeTextInjecting::inject;
    NativeTextInjectionResult inject(std::string_view text, const SuggestionKeyboardEventPostDestination& destination,
                                     const ShouldContinue& shouldContinue) const override;

    const std::vector<std::string>& postedTexts() const { return postedTexts_; }

private:
    NativeTextInjectionResult result_;
    mutable std::vector<std::string> postedTexts_;
};

// Draws nothing; keeps what it was asked to show and counts the shows and hides.
template <class Displaying>
class RecordingGhostTextOverlay final : public Displaying {
public:
    bool show(std::string_view text, const SuggestionPlacement& placement) override {
        shownText = std::string(text);
        shownPlacement = placement;
        ++showCount;
        return true;
    }
    void hide() override {
        shownText.reset();
        shownPlacement.reset();
        ++hideCount;
    }

    std::optional<std::string> shownText;
    std::optional<SuggestionPlacement> shownPlacement;
    int64_t showCount = 0;
    int64_t hideCount = 0;
};

struct NativeMacRenderValidationReport {
    SuggestionRenderResult result;
    std::optional<std::string> shownText;
    std::optional<SuggestionPlacement> shownPlacement;
    int64_t showCount = 0;
    int64_t hideCount = 0;
    std::vector<uint64_t> requestedRevisionIds;
    bool operator==(const NativeMacRenderValidationReport&) const = default;
};

struct NativeMacInjectionValidationReport {
    bool injected = false;
    std::vector<std::string> postedTexts;
    std::vector<uint64_t> requestedRevisionIds;
    bool operator==(const NativeMacInjectionValidationReport&) const = default;
};

struct NativeMacOutputValidationSteps {
    NativeMacOutputValidationSteps() = delete;

    using VerificationSurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(uint64_t revisionId)>;
    using RenderSurfaceProvider = std::function<std::optional<SuggestionSurfaceState>(const AXUIElement&, uint64_t)>;

    // The root handed to the executor under check; the doubles never read it.
    static AXUIElement validationRoot();

    // Appends every revision asked for to `requested` and answers `provider` of it.
    static RenderSurfaceProvider recordingRenderSurfaceProvider(std::shared_ptr<std::vector<uint64_t>> requested,
                                                                VerificationSurfaceProvider provider);

    // The self-checks' render commit: a show reports the rendered surface, or rolls back and
    // reports `overlayRejected`; a rejection or a placement change runs the physical clear.
    static SuggestionRenderCommit renderCommit();

    // The executor's render with the plan and proof over a recording overlay, the current surface
    // from the provider, and a commit that shows (rolling back when the show fails) or clears as
    // it is told.
    template <class Executor>
    static NativeMacRenderValidationReport render(typename Executor::SurfaceAdapterType surfaceAdapter,
                                                  const SuggestionDisplayPlan& displayPlan,
                                                  const SuggestionSurfaceState& surfaceProof,
                                                  VerificationSurfaceProvider currentSurfaceProvider) {
        auto overlay = std::make_shared<RecordingGhostTextOverlay<typename Executor::Displaying>>();
        auto requested = std::make_shared<std::vector<uint64_t>>();
        const AXUIElement root = validationRoot();
        auto executor = Executor::make(
            std::move(surfaceAdapter),
            std::make_shared<RecordingNativeTextInjector>(NativeTextInjectionResult::cancelledBeforeAttempt()), overlay,
            [root] { return std::optional<AXUIElement>(root); },
            recordingRenderSurfaceProvider(requested, std::move(currentSurfaceProvider)),
            [](const AXUIElement&, uint64_t) { return std::optional<typename Executor::InjectionTarget>(); });
        auto commit = renderCommit();
        auto result = executor->renderNow(displayPlan, surfaceProof, commit);
        return NativeMacRenderValidationReport{.result = std::move(result),
                                               .shownText = overlay->shownText,
                                               .shownPlacement = overlay->shownPlacement,
                                               .showCount = overlay->showCount,
                                               .hideCount = overlay->hideCount,
                                               .requestedRevisionIds = *requested};
    }

    // The executor's inject over the doubles, with the unrestricted authorization and a
    // continuation that always answers yes; the target is `injectionTargetSurface` on the root.
    template <class Executor>
    static NativeMacInjectionValidationReport inject(std::shared_ptr<typename Executor::Displaying> overlay,
                                                     const SuggestionAuthorizedInjection& injection,
                                                     const SuggestionSurfaceState& surfaceProof,
                                                     const SuggestionSurfaceState& renderedSurfaceProof,
                                                     const std::optional<SuggestionSurfaceState>& injectionTargetSurface,
                                                     VerificationSurfaceProvider verificationSurfaceProvider,
                                                     NativeTextInjectionResult textInjectionResult) {
        return inject<Executor>(typename Executor::SurfaceAdapterType{}, std::move(overlay), injection, surfaceProof,
                                renderedSurfaceProof, injectionTargetSurface, std::move(verificationSurfaceProvider),
                                std::move(textInjectionResult));
    }

    // The same over a given surface adapter, for executors whose adapter has no empty form.
    template <class Executor>
    static NativeMacInjectionValidationReport inject(typename Executor::SurfaceAdapterType surfaceAdapter,
                                                     std::shared_ptr<typename Executor::Displaying> overlay,
                                                     const SuggestionAuthorizedInjection& injection,
                                                     const SuggestionSurfaceState& surfaceProof,
                                                     const SuggestionSurfaceState& renderedSurfaceProof,
                                                     const std::optional<SuggestionSurfaceState>& injectionTargetSurface,
                                                     VerificationSurfaceProvider verificationSurfaceProvider,
                                                     NativeTextInjectionResult textInjectionResult) {
        auto injector = std::make_shared<RecordingNativeTextInjector>(std::move(textInjectionResult));
        auto requested = std::make_shared<std::vector<uint64_t>>();
        const AXUIElement root = validationRoot();
        auto executor = Executor::make(
            std::move(surfaceAdapter), injector, std::move(overlay),
            [root] { return std::optional<AXUIElement>(root); },
            recordingRenderSurfaceProvider(requested, std::move(verificationSurfaceProvider)),
            [injectionTargetSurface](const AXUIElement& element,
                                     uint64_t) -> std::optional<typename Executor::InjectionTarget> {
                if (!injectionTargetSurface) return std::nullopt;
                return typename Executor::InjectionTarget{.surface = *injectionTargetSurface, .element = element};
            });
        const auto result = executor->injectNow(injection, surfaceProof, renderedSurfaceProof,
                                                *SuggestionInjectionPostAuthorization::unrestricted(),
                                                [] { return true; });
        return NativeMacInjectionValidationReport{.injected = result.succeeded(),
                                                  .postedTexts = injector->postedTexts(),
                                                  .requestedRevisionIds = *requested};
    }
};

// The self-checks of an executor whose surface adapter has an empty form.
template <class Executor>
class NativeMacOutputValidation final {
public:
    NativeMacOutputValidation() = delete;

    using SurfaceProvider = NativeMacOutputValidationSteps::VerificationSurfaceProvider;
    using VerificationSurfaceProvider = SurfaceProvider;

    static Async<NativeMacRenderValidationReport> render(SuggestionDisplayPlan displayPlan,
                                                         SuggestionSurfaceState surfaceProof,
                                                         SurfaceProvider currentSurfaceProvider) {
        co_return NativeMacOutputValidationSteps::render<Executor>(typename Executor::SurfaceAdapterType{},
                                                                   displayPlan, surfaceProof,
                                                                   std::move(currentSurfaceProvider));
    }

    // Into a target of `injectionTargetSurface` (none when absent); the recording injector answers
    // `textInjectionResult` and keeps the texts of the answers that succeeded.
    static Async<NativeMacInjectionValidationReport> inject(
        SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
        SuggestionSurfaceState renderedSurfaceProof, std::optional<SuggestionSurfaceState> injectionTargetSurface,
        SurfaceProvider verificationSurfaceProvider,
        NativeTextInjectionResult textInjectionResult = NativeTextInjectionResult::posted()) {
        co_return NativeMacOutputValidationSteps::inject<Executor>(
            std::make_shared<RecordingGhostTextOverlay<typename Executor::Displaying>>(), injection, surfaceProof,
            renderedSurfaceProof, injectionTargetSurface, std::move(verificationSurfaceProvider),
            std::move(textInjectionResult));
    }
};

}  // namespace corvaline
