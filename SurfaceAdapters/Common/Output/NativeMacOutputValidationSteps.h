#pragma once

// What the native executors' self-checks share: a recording injector, a render surface provider
// that records the revisions it is asked for, and the injection check itself. The self-checks
// alone post under the unrestricted authorization, and only to the recording injector.

#include "SurfaceAdapters/Common/Injection/NativeTextInjecting.h"
#include "SurfaceAdapters/Common/Output/NativeMacOutputExecutorTemplate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

struct NativeMacInjectionCheckRecord {
    bool injected = false;
    std::vector<std::string> postedTexts;
    std::vector<uint64_t> requestedRevisionIds;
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

    // The executor's inject over the doubles, with the unrestricted authorization and a
    // continuation that always answers yes; the target is `injectionTargetSurface` on the root.
    template <class Executor>
    static NativeMacInjectionCheckRecord inject(std::shared_ptr<typename Executor::Displaying> overlay,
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
    static NativeMacInjectionCheckRecord inject(typename Executor::SurfaceAdapterType surfaceAdapter,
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
        return NativeMacInjectionCheckRecord{.injected = result.succeeded(),
                                             .postedTexts = injector->postedTexts(),
                                             .requestedRevisionIds = *requested};
    }
};

}  // namespace corvaline
