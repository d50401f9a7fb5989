#include "Apps/GoogleDocs/Chrome/Output/GoogleDocsChromeOutputExecutor.h"

#include "Apps/GoogleDocs/Output/GoogleDocsGhostTextOverlay.h"
#include "Apps/GoogleDocs/Proofs/GoogleDocsInjectionProofResolver.h"
#include "Apps/GoogleDocs/Proofs/GoogleDocsRenderProofResolver.h"
#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SurfaceAdapters/Output/NativeMacOutputExecutorTemplate.h"

#include <utility>
#include <variant>

namespace corvaline {

namespace {

using State = SuggestionSurfaceState;
using Authorization = GoogleDocsChromeRenderSurfaceAuthorizationResult;

struct RenderSurfaceResolution {
    GoogleDocsRenderProofResolution proof;
    GoogleDocsChromeRenderSurfaceAuthorization authorization;
};
struct PlacementChanged {
    State surface;
};
struct RetryableHostSettlement {
    GoogleDocsChromeHostSettlementRenderDeferral deferral;
};
struct DefinitiveRejected {
    SuggestionRenderRejectionReason reason;
};
using RenderSurfaceResolutionAttempt =
    std::variant<RenderSurfaceResolution, PlacementChanged, RetryableHostSettlement, DefinitiveRejected>;

// The render authorization for the proof as both the current and the rendered proof, then the
// render proof rule over the authorized surface.
RenderSurfaceResolutionAttempt resolvedSurfaceProofForRender(
    const GoogleDocsChromeOutputExecutor::RenderSurfaceAuthorizationProvider& provider, const State& surfaceProof,
    std::string_view expectedDraft, double requiredInlineWidth) {
    const auto result = provider ? provider(surfaceProof, surfaceProof) : Authorization::definitiveRejected();
    if (const auto* settling = result.as<Authorization::RetryableHostSettlement>()) {
        return RetryableHostSettlement{settling->deferral};
    }
    const auto* authorized = result.as<Authorization::Authorized>();
    if (!authorized) return DefinitiveRejected{SuggestionRenderRejectionReason::renderRejected()};
    const auto& authorization = authorized->authorization;
    auto attempt = GoogleDocsRenderProofResolver::resolveAttempt(surfaceProof, expectedDraft, authorization.surface,
                                                                 std::nullopt, requiredInlineWidth);
    if (auto* ready = std::get_if<GoogleDocsRenderProofAttempt::Ready>(&attempt.value)) {
        return RenderSurfaceResolution{std::move(ready->resolution), authorization};
    }
    if (auto* changed = std::get_if<GoogleDocsRenderProofAttempt::PlacementChanged>(&attempt.value)) {
        return PlacementChanged{std::move(changed->surface)};
    }
    return DefinitiveRejected{SuggestionRenderRejectionReason::renderProof(
        attempt.as<GoogleDocsRenderProofAttempt::Rejected>()->rejection)};
}

SuggestionInjectionResult refused(const char* reason) { return SuggestionInjectionResult::notAttempted(reason); }

}  // namespace

std::shared_ptr<GoogleDocsChromeOutputExecutor> GoogleDocsChromeOutputExecutor::make(Configuration configuration) {
    if (!configuration.overlay) {
        configuration.overlay = std::make_shared<GoogleDocsGhostTextOverlay>(
            true, configuration.diagnosticBrowserKind, configuration.diagnosticAppBundleId);
    }
    return std::shared_ptr<GoogleDocsChromeOutputExecutor>(new GoogleDocsChromeOutputExecutor(std::move(configuration)));
}

GoogleDocsChromeOutputExecutor::GoogleDocsChromeOutputExecutor(Configuration configuration)
    : configuration_(std::move(configuration)) {}

Async<SuggestionRenderResult> GoogleDocsChromeOutputExecutor::render(SuggestionDisplayPlan plan,
                                                                     SuggestionSurfaceState surfaceProof,
                                                                     std::shared_ptr<SuggestionRenderCommit> commit) {
    co_return renderNow(plan, surfaceProof, *commit);
}

Async<bool> GoogleDocsChromeOutputExecutor::clear(SuggestionDisplayPlan, std::shared_ptr<SuggestionClearCommit> commit) {
    CORVALINE_ASSERT_MAIN_THREAD();
    co_return commit->perform(boundedOverlayClear());
}

Async<bool> GoogleDocsChromeOutputExecutor::clearSuggestion(std::optional<std::string> surfaceID,
                                                            std::shared_ptr<SuggestionClearCommit> commit) {
    co_return clearSuggestionNow(surfaceID, *commit);
}

Async<SuggestionInjectionResult> GoogleDocsChromeOutputExecutor::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    std::function<bool()> shouldContinue) {
    if (!postAuthorization) co_return refused("acceptanceInvalidatedBeforePost");
    co_return injectNow(injection, surfaceProof, renderedSurfaceProof, *postAuthorization, shouldContinue);
}

SuggestionRenderResult GoogleDocsChromeOutputExecutor::renderNow(const SuggestionDisplayPlan& plan,
                                                                 const SuggestionSurfaceState& surfaceProof,
                                                                 SuggestionRenderCommit& commit) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (auto refused = commit.refusalBeforeRead()) return *refused;
    auto attempt = resolvedSurfaceProofForRender(configuration_.renderSurfaceAuthorizationProvider, surfaceProof,
                                                 plan.expectedDraft(), plan.requiredInlineWidth());
    if (std::holds_alternative<RetryableHostSettlement>(attempt)) {
        // The host has not settled a recent keystroke: the hand-off tries again later.
        return SuggestionRenderResult::cancelledBeforeCommit();
    }
    if (const auto* changed = std::get_if<PlacementChanged>(&attempt)) {
        return commit.reportPlacementChange(changed->surface, boundedOverlayClear());
    }
    if (const auto* rejected = std::get_if<DefinitiveRejected>(&attempt)) {
        return commit.reject(rejected->reason, boundedOverlayClear());
    }
    auto& resolution = std::get<RenderSurfaceResolution>(attempt);
    const SuggestionPlacement& placement = resolution.proof.renderPlacement;
    if (!placement.fontName || !placement.fontSize) {
        return commit.reject(SuggestionRenderRejectionReason::missingPlacement(), boundedOverlayClear());
    }
    auto prepared = configuration_.overlay->prepareShow(plan.suggestionText(), placement);
    if (!prepared) return commit.reject(SuggestionRenderRejectionReason::overlayRejected(), boundedOverlayClear());

    const std::weak_ptr<GoogleDocsChromeOutputExecutor> weak = weak_from_this();
    const auto physicalShow = [weak, show = std::move(*prepared), plan,
                               authorization = std::move(resolution.authorization)] {
        CORVALINE_ASSERT_MAIN_THREAD();
        // Physical input first, then text mutation: the event tap takes the locks in this order too.
        bool shown = false;
        HostPhysicalInputCaptureFence::withStableSnapshot(
            authorization.physicalInputSnapshot, authorization.processIdentifier, [&] {
                HostTextMutationCaptureFence::withStableSnapshot(authorization.textMutationSnapshot,
                                                                 authorization.processIdentifier,
                                                                 [&] { shown = show(); });
            });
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
            executor->configuration_.overlay->hide();
            executor->visibleDisplayPlan_.reset();
        }
    };
    return commit.show(resolution.proof.surface, physicalShow, rollbackToEmpty);
}

bool GoogleDocsChromeOutputExecutor::clearSuggestionNow(const std::optional<std::string>& surfaceID,
                                                        SuggestionClearCommit& commit) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (surfaceID && visibleDisplayPlan_ && visibleDisplayPlan_->surfaceID() != *surfaceID) {
        // The ghost text on screen belongs to another surface and stays.
        return commit.perform([] {});
    }
    return commit.perform(boundedOverlayClear());
}

std::function<void()> GoogleDocsChromeOutputExecutor::boundedOverlayClear() {
    const std::weak_ptr<GoogleDocsChromeOutputExecutor> weak = weak_from_this();
    return NativeMacOutputSteps::boundedOverlayClear(configuration_.overlay->prepareHide(), [weak] {
        if (const auto executor = weak.lock()) executor->visibleDisplayPlan_.reset();
    });
}

std::optional<SuggestionSurfaceState> GoogleDocsChromeOutputExecutor::liveSurfaceForInjection(
    const SuggestionSurfaceState& surfaceProof, const SuggestionSurfaceState& renderedSurfaceProof) const {
    if (configuration_.liveInjectionSurfaceProvider) {
        auto candidate = configuration_.liveInjectionSurfaceProvider(surfaceProof, renderedSurfaceProof);
        if (candidate && GoogleDocsInjectionProofResolver::canInject(*candidate, surfaceProof, renderedSurfaceProof)) {
            return candidate;
        }
    }
    if (!configuration_.allowsFullSurfaceInjectionFallback || !configuration_.liveSurfaceProvider) return std::nullopt;
    return configuration_.liveSurfaceProvider(surfaceProof.revisionId);
}

SuggestionInjectionResult GoogleDocsChromeOutputExecutor::injectNow(
    const SuggestionAuthorizedInjection& injection, const SuggestionSurfaceState& surfaceProof,
    const SuggestionSurfaceState& renderedSurfaceProof, const SuggestionInjectionPostAuthorization& postAuthorization,
    const std::function<bool()>& shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (injection.textToInject().empty()) return refused("emptyText");
    if (!sameSuggestionString(injection.surfaceID(), surfaceProof.surfaceID)) return refused("injectionSurfaceMismatch");
    if (!sameSuggestionString(renderedSurfaceProof.surfaceID, surfaceProof.surfaceID)) return refused("renderedSurfaceMismatch");
    if (!surfaceProof.canInject) return refused("surfaceCannotInject");
    if (!renderedSurfaceProof.canInject) return refused("renderedSurfaceCannotInject");
    if (!surfaceProof.readyPlacement()) return refused("surfacePlacementMissing");
    if (!renderedSurfaceProof.readyPlacement()) return refused("renderedPlacementMissing");
    const auto live = liveSurfaceForInjection(surfaceProof, renderedSurfaceProof);
    if (!live) return refused("liveSurfaceMissing");
    if (!GoogleDocsInjectionProofResolver::canInject(*live, surfaceProof, renderedSurfaceProof)) {
        return refused("surfaceProofRejectedBeforeInjection");
    }
    if (!configuration_.canInjectIntoSurface || !configuration_.canInjectIntoSurface(*live)) {
        return refused("routeRejectedBeforeInjection");
    }
    if (!shouldContinue || !shouldContinue()) return refused("cancelledBeforeInjection");

    const std::string& text = injection.textToInject();
    return NativeMacOutputSteps::post(text, *configuration_.textInjector, postAuthorization, NativeMacKeyboardPost{},
                                      [this, &text, &injection, &live] {
                                          if (configuration_.didInjectText) configuration_.didInjectText(text, live->surfaceID);
                                          if (configuration_.didInject) configuration_.didInject(injection, *live);
                                      });
}

}  // namespace corvaline
