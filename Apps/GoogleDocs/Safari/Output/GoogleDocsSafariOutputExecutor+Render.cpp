// Drawing ghost text in Docs in Safari: the plan is proven against a fresh read of the live
// surface by the Docs render rule and shown through the overlay's one-shot commit. Every physical
// clear is prepared before the commit is called, so it only hides the panel on screen then.

#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariOutputExecutor.h"

#include "Apps/GoogleDocs/Proofs/GoogleDocsRenderProofResolver.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "SuggestionHandoff/SuggestionRenderProofResolver.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

namespace {

GoogleDocsRenderProofAttempt resolvedSurfaceProofForRender(const SuggestionSurfaceState& surfaceProof,
                                                           std::string_view expectedDraft, double requiredInlineWidth,
                                                           const std::optional<SuggestionSurfaceState>& live) {
    // A projected proof is drawn only over a read that already shows the expected draft.
    if (surfaceProof.proofKind == SuggestionSurfaceProofKind::projected &&
        !(live && SuggestionTextBytes::equals(live->draft, expectedDraft))) {
        if (!live) return GoogleDocsRenderProofAttempt::rejected(SuggestionRenderProofRejection::currentSurfaceMissing);
        return GoogleDocsRenderProofAttempt::rejected(
            SuggestionRenderProofResolver::currentSurfaceDraftRejection(expectedDraft, live->draft));
    }
    return GoogleDocsRenderProofResolver::resolveAttempt(surfaceProof, expectedDraft, live, std::nullopt,
                                                         requiredInlineWidth);
}

}  // namespace

Async<SuggestionRenderResult> GoogleDocsSafariOutputExecutor::render(SuggestionDisplayPlan plan,
                                                                     SuggestionSurfaceState surfaceProof,
                                                                     std::shared_ptr<SuggestionRenderCommit> commit) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (auto refused = commit->refusalBeforeRead()) co_return *refused;
    const auto live =
        callbacks_.liveSurfaceProvider ? callbacks_.liveSurfaceProvider(surfaceProof.revisionId) : std::nullopt;
    const auto attempt = resolvedSurfaceProofForRender(surfaceProof, plan.expectedDraft(), plan.requiredInlineWidth(), live);
    const auto physicalClear = boundedOverlayClear(overlay_->prepareHide());

    if (const auto* ready = attempt.as<GoogleDocsRenderProofAttempt::Ready>()) {
        auto show = overlay_->prepareShow(plan.suggestionText(), ready->resolution.renderPlacement);
        if (!show) co_return commit->reject(SuggestionRenderRejectionReason::overlayRejected(), physicalClear);
        const auto physicalShow = [weak = weak_from_this(), show = std::move(*show), plan] {
            const bool shown = show();
            if (auto executor = weak.lock()) {
                executor->visibleDisplayPlan_ = shown ? std::optional(plan) : std::nullopt;
            }
            return shown;
        };
        const auto rollbackToEmpty = [weak = weak_from_this(), overlay = overlay_] {
            overlay->hide();
            if (auto executor = weak.lock()) executor->visibleDisplayPlan_.reset();
        };
        co_return commit->show(ready->resolution.surface, physicalShow, rollbackToEmpty);
    }
    if (const auto* changed = attempt.as<GoogleDocsRenderProofAttempt::PlacementChanged>()) {
        co_return commit->reportPlacementChange(changed->surface, physicalClear);
    }
    const auto& rejected = std::get<GoogleDocsRenderProofAttempt::Rejected>(attempt.value);
    co_return commit->reject(SuggestionRenderRejectionReason::renderProof(rejected.rejection), physicalClear);
}

}  // namespace corvaline
