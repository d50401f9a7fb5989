// Tab acceptance, the typing step: types the prepared acceptance under the hand-off's
// authorization, feeds the injection's outcome back to the session and reports what reached the
// app. (The transaction around it is AutocompletePipeline+Acceptance.cpp.)

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

#include <memory>
#include <optional>
#include <utility>

#include "Application/Runtime/Pipeline/AutocompletePipelineAcceptanceContext.h"
#include "AutoComplete/Session/AutocompleteSessionCore.h"

namespace corvaline {

using pipelineacceptance::rejection;

namespace {

// Filled by the injection feedback while acceptNext is suspended in the hand-off.
struct InjectionFeedbackCells {
    bool commit = true;
    std::optional<AutocompleteSessionUpdate> resolvedUpdate;
    std::optional<SuggestionSurfaceState> resultingSurface;
};

}  // namespace

Async<AutocompleteAcceptanceResult> AutocompletePipeline::acceptPrepared(
    std::shared_ptr<AutocompletePipeline> self, PreparedAcceptanceContext context, SuggestionSurfaceState surface,
    SuggestionAcceptanceReservation acceptanceReservation,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization, ShouldContinue injectionCheck) {
    const SuggestionAuthorizedInjection injection = context.preparedAcceptance.authorizedInjection;
    const std::optional<SuggestionSurfaceState>& handoffProof = self->suggestionHandoff_->currentSurfaceProof();
    const SuggestionSurfaceState renderedSurface = handoffProof ? *handoffProof : surface;

    if (!self->suggestionHandoff_->prepareInjection(injection, surface, renderedSurface, acceptanceReservation)) {
        if (context.source == AcceptanceSessionSource::physicalShadow) {
            // The shadow is discarded; the screen's suggestion is settled away through the ledger.
            self->suggestionHandoff_->cancelAcceptanceReservation(acceptanceReservation);
            const PhysicalDisplayClearSettlement cleared = co_await self->settlePhysicalDisplayClear(injection.surfaceID());
            (void)cleared;
            co_return rejection("physicalShadowInjectionAuthorizationRejected", false, false, false);
        }
        AutocompleteSessionUpdate failed =
            context.acceptanceSession.handleAcceptanceInjectionFailed(surface, "injectionAuthorizationRejected", false);
        self->session_ = std::move(context.acceptanceSession);
        const ApplyArguments arguments{};
        co_await self->apply(std::move(failed), arguments);
        co_return rejection("injectionAuthorizationRejected", false, false, false);
    }

    auto cells = std::make_shared<InjectionFeedbackCells>();
    auto acceptance = std::make_shared<PreparedAcceptanceContext>(std::move(context));
    const std::weak_ptr<AutocompletePipeline> weak = self;
    SuggestionHandoffCoordinator::OnInjectionResolved onInjectionResolved =
        [weak, cells, acceptance, surface, injection](const SuggestionInjectionResult& result) {
            std::shared_ptr<AutocompletePipeline> owner = weak.lock();
            if (!owner) return;
            const bool shadow = acceptance->source == AcceptanceSessionSource::physicalShadow;
            if (result.succeeded()) {
                const SuggestionSurfaceState accepted = owner->acceptedSurfaceAfterInjection(injection.textToInject(), surface);
                owner->acceptedSurfaceProof_ = accepted;
                AutocompleteSessionUpdate update =
                    acceptance->acceptanceSession.handle(acceptance->preparedAcceptance.interaction, accepted);
                if (shadow) {
                    // Only what the screen committed moves over; the semantic state stays the session's.
                    owner->session_.adoptCommittedPhysicalAcceptanceState(acceptance->acceptanceSession);
                } else {
                    owner->session_ = acceptance->acceptanceSession;
                }
                cells->resultingSurface = update.surfaceProof ? *update.surfaceProof : accepted;
                owner->acceptedSurfaceProof_ = cells->resultingSurface;
                cells->resolvedUpdate = std::move(update);
            } else if (result.attempted() || result.posted()) {
                if (shadow) {
                    owner->physicallyRenderedSession_.reset();
                    cells->resolvedUpdate =
                        owner->session_.handleAcceptanceInjectionFailed(surface, result.reason(), result.posted());
                } else {
                    cells->resolvedUpdate =
                        acceptance->acceptanceSession.handleAcceptanceInjectionFailed(surface, result.reason(), result.posted());
                    owner->session_ = acceptance->acceptanceSession;
                }
            } else {
                cells->resolvedUpdate = acceptance->acceptanceSession.handleAcceptanceInjectionNotAttempted(surface, result.reason());
                if (shadow) {
                    owner->physicallyRenderedSession_ =
                        std::make_unique<AutocompleteSession>(acceptance->acceptanceSession);
                    cells->commit = false;
                } else {
                    owner->session_ = acceptance->acceptanceSession;
                }
            }
        };

    const SuggestionInjectionResult result = co_await self->suggestionHandoff_->inject(
        injection, surface, renderedSurface, acceptanceReservation, std::move(postAuthorization),
        std::move(onInjectionResolved), injectionCheck);

    if (!cells->resolvedUpdate) {
        co_return rejection("injectionResolutionMissing", result.attempted(), result.posted(), false);
    }
    if (result.succeeded()) {
        const SuggestionSurfaceState resulting = cells->resultingSurface ? *cells->resultingSurface : surface;
        if (injectionCheck()) {
            const ApplyArguments arguments{};
            co_await self->apply(std::move(*cells->resolvedUpdate), arguments);
        } else {
            // Typed text is never dropped: it is reported as accepted, and only the screen is settled.
            const PhysicalDisplayClearSettlement cleared = co_await self->settlePhysicalDisplayClear(resulting.surfaceID);
            (void)cleared;
        }
        co_return AutocompleteAcceptanceResult::accepted(injection.textToInject(), resulting);
    }
    if (cells->commit) {
        const ApplyArguments arguments{};
        co_await self->apply(std::move(*cells->resolvedUpdate), arguments);
    }
    const bool untouched = !result.attempted() && !result.posted();
    co_return rejection(result.reason(), result.attempted(), result.posted(), untouched);
}

}  // namespace corvaline
