// Tab acceptance: the one acceptance transaction that reserves at the hand-off, prepares on the
// session or on its physical shadow, types under the two currentness checks, feeds the outcome
// back and reports exactly what reached the app.

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "Application/Runtime/Pipeline/Engine/AutocompletePipelineAcceptanceContext.h"
#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

using pipelineacceptance::rejection;

Async<AutocompleteAcceptanceResult> AutocompletePipeline::acceptNext(
    SuggestionSurfaceState surface, SuggestionAcceptanceToken expectedToken,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease, CurrentnessInvalidation currentnessInvalidation,
    ShouldContinue shouldContinue) {
    // The transaction keeps the pipeline alive; the checks handed to the hand-off hold it weakly.
    const std::weak_ptr<AutocompletePipeline> pipeline = weak_from_this();
    std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
    if (!self) co_return rejection("cancelledBeforeAcceptance", false, false, false);
    const std::string surfaceID = surface.surfaceID;
    auto rejectBeforeInjection = [&](std::string reason) {
        return rejection(std::move(reason), false, false, self->canRetainExactVisibleAcceptance(surface, expectedToken));
    };

    const bool allows = self->writingProjectionLeaseAllowsAcceptance(surfaceID);
    self->publishRetainedWritingProjectionLeaseRevalidationIfNeeded();
    if (self->hasActiveAcceptanceTransaction() || self->activeSessionMutationTicket_ ||
        self->deferredPhysicalDisplaySettlement_) {
        if (!allows) co_return rejectBeforeInjection("surroundingContextRevalidationLeaseExpired");
        if (self->hasActiveAcceptanceTransaction()) co_return rejectBeforeInjection("acceptanceAlreadyInFlight");
        if (self->activeSessionMutationTicket_) co_return rejectBeforeInjection("sessionMutationInProgress");
        co_return rejectBeforeInjection("cancelledBeforeAcceptance");
    }
    if (!allows) co_return rejectBeforeInjection("surroundingContextRevalidationLeaseExpired");
    if ((currentnessInvalidation && currentnessInvalidation->isInvalidated()) || !shouldContinue()) {
        co_return rejectBeforeInjection("cancelledBeforeAcceptance");
    }

    const std::optional<uint64_t> transaction = self->beginAcceptanceTransaction(acceptanceStartLease);
    if (!transaction) co_return rejectBeforeInjection("acceptanceTransactionUnavailable");
    const CurrentnessInvalidation transactionToken =
        currentnessInvalidation ? currentnessInvalidation : std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    self->activeAcceptanceCurrentnessInvalidation_ = transactionToken;
    const uint64_t generation = self->sessionMutationGeneration_;
    const uint64_t transactionID = *transaction;

    SuggestionHandoffCoordinator::ShouldContinue reservationCheck = [pipeline, surfaceID, transactionToken, shouldContinue] {
        std::shared_ptr<AutocompletePipeline> owner = pipeline.lock();
        return owner && owner->writingProjectionLeaseAllowsAcceptance(surfaceID) && !transactionToken->isInvalidated() &&
               shouldContinue();
    };
    SuggestionHandoffCoordinator::ShouldContinue injectionCheck =
        [pipeline, surfaceID, transactionToken, shouldContinue, transactionID, generation] {
            std::shared_ptr<AutocompletePipeline> owner = pipeline.lock();
            return owner && owner->activeAcceptanceTransactionID_ == transactionID &&
                   owner->sessionMutationGeneration_ == generation &&
                   owner->writingProjectionLeaseAllowsAcceptance(surfaceID) && !transactionToken->isInvalidated() &&
                   shouldContinue();
        };

    const std::optional<SuggestionAcceptanceReservation> reservation =
        co_await self->suggestionHandoff_->reserveAcceptance(expectedToken, transactionToken, reservationCheck);
    self->publishRetainedWritingProjectionLeaseRevalidationIfNeeded();
    if (!reservation) {
        AutocompleteAcceptanceResult result = rejectBeforeInjection("acceptanceReservationUnavailable");
        self->endAcceptanceTransaction(transactionID, transactionToken);
        co_return result;
    }

    const bool stillAllows = self->writingProjectionLeaseAllowsAcceptance(surfaceID);
    self->publishRetainedWritingProjectionLeaseRevalidationIfNeeded();
    const bool mutated = self->sessionMutationGeneration_ != generation || self->activeSessionMutationTicket_.has_value();
    if (self->activeAcceptanceTransactionID_ != transactionID || mutated || !stillAllows ||
        transactionToken->isInvalidated() || !shouldContinue()) {
        std::string reason = !stillAllows ? "surroundingContextRevalidationLeaseExpired"
                             : mutated    ? "sessionMutationBeforeAcceptancePreparation"
                                          : "cancelledBeforeAcceptancePreparation";
        self->suggestionHandoff_->cancelAcceptanceReservation(*reservation);
        AutocompleteAcceptanceResult result = rejectBeforeInjection(std::move(reason));
        self->endAcceptanceTransaction(transactionID, transactionToken);
        co_return result;
    }

    const SuggestionSurfaceState acceptanceSurface = self->currentAcceptanceSurface(surface);
    std::optional<PreparedAcceptanceContext> context = self->prepareAcceptanceContext(acceptanceSurface, expectedToken);
    if (!context) {
        self->suggestionHandoff_->cancelAcceptanceReservation(*reservation);
        AutocompleteSessionUpdate failed =
            self->session_.handleAcceptancePreparationFailed(acceptanceSurface, "prepareAcceptanceReturnedNil");
        const ApplyArguments arguments{};
        co_await self->apply(std::move(failed), arguments);
        self->endAcceptanceTransaction(transactionID, transactionToken);
        co_return rejection("prepareAcceptanceReturnedNil", std::nullopt, std::nullopt, false);
    }

    AutocompleteAcceptanceResult result = co_await acceptPrepared(self, std::move(*context), acceptanceSurface, *reservation,
                                                                  std::move(postAuthorization), injectionCheck);
    self->publishRetainedWritingProjectionLeaseRevalidationIfNeeded();
    self->suggestionHandoff_->cancelAcceptanceReservation(*reservation);
    self->endAcceptanceTransaction(transactionID, transactionToken);
    co_return result;
}

SuggestionSurfaceState AutocompletePipeline::currentAcceptanceSurface(const SuggestionSurfaceState& requestedSurface) const {
    const std::array<const std::optional<SuggestionSurfaceState>*, 2> others{&acceptedSurfaceProof_,
                                                                             &suggestionHandoff_->currentSurfaceProof()};
    auto qualifies = [&](const SuggestionSurfaceState& candidate) {
        return sameSuggestionString(candidate.surfaceID, requestedSurface.surfaceID) &&
               candidate.revisionId >= requestedSurface.revisionId &&
               SuggestionTextBytes::equals(candidate.draft, requestedSurface.draft) && candidate.canInject &&
               candidate.placementReadiness.is<SuggestionPlacementReadiness::Ready>();
    };
    const SuggestionSurfaceState* chosen = qualifies(requestedSurface) ? &requestedSurface : nullptr;
    for (const std::optional<SuggestionSurfaceState>* candidate : others) {
        if (!*candidate || !qualifies(**candidate)) continue;
        // On equal revisions the earlier candidate stays.
        if (!chosen || (*candidate)->revisionId > chosen->revisionId) chosen = &**candidate;
    }
    return chosen ? *chosen : requestedSurface;
}

std::optional<AutocompletePipeline::PreparedAcceptanceContext> AutocompletePipeline::prepareAcceptanceContext(
    const SuggestionSurfaceState& surface, const SuggestionAcceptanceToken& expectedToken) const {
    AutocompleteSession semantic = session_;
    if (std::optional<AutocompletePreparedAcceptance> prepared = semantic.prepareAcceptance(surface, expectedToken)) {
        return PreparedAcceptanceContext{.acceptanceSession = std::move(semantic),
                                         .preparedAcceptance = std::move(*prepared),
                                         .source = AcceptanceSessionSource::semantic};
    }
    std::optional<AutocompleteSession> shadow = physicalAcceptanceSession(surface, expectedToken);
    if (!shadow) return std::nullopt;
    std::optional<AutocompletePreparedAcceptance> prepared = shadow->prepareAcceptance(surface, expectedToken);
    if (!prepared) return std::nullopt;
    return PreparedAcceptanceContext{.acceptanceSession = std::move(*shadow),
                                     .preparedAcceptance = std::move(*prepared),
                                     .source = AcceptanceSessionSource::physicalShadow};
}

std::optional<AutocompleteSession> AutocompletePipeline::physicalAcceptanceSession(
    const SuggestionSurfaceState& surface, const SuggestionAcceptanceToken& expectedToken) const {
    const std::optional<SuggestionDisplayPlan>& plan = suggestionHandoff_->currentDisplayPlan();
    if (!plan || !(plan->nextAcceptanceToken() == expectedToken)) return std::nullopt;
    if (!sameSuggestionString(surface.surfaceID, plan->surfaceID()) ||
        !SuggestionTextBytes::equals(plan->expectedDraft(), surface.draft) || surface.revisionId < plan->revisionId() ||
        !surface.canInject) {
        return std::nullopt;
    }
    if (!surface.placementReadiness.is<SuggestionPlacementReadiness::Ready>()) return std::nullopt;
    const std::optional<SuggestionSurfaceState>& rendered = suggestionHandoff_->currentSurfaceProof();
    if (!rendered || !sameSuggestionString(rendered->surfaceID, plan->surfaceID()) ||
        !SuggestionTextBytes::equals(rendered->draft, plan->expectedDraft()) || rendered->revisionId < plan->revisionId() ||
        rendered->revisionId > surface.revisionId) {
        return std::nullopt;
    }
    if (!physicallyRenderedSession_) return std::nullopt;
    return physicallyRenderedSession_->physicalAcceptanceSession(session_);
}

bool AutocompletePipeline::canRetainExactVisibleAcceptance(const SuggestionSurfaceState& surface,
                                                           const SuggestionAcceptanceToken& expectedToken) {
    if (!writingProjectionLeaseAllowsAcceptance(surface.surfaceID)) return false;
    const SuggestionSurfaceState acceptanceSurface = currentAcceptanceSurface(surface);
    if (session_.canPrepareAcceptance(acceptanceSurface, expectedToken)) return true;
    const std::optional<AutocompleteSession> shadow = physicalAcceptanceSession(acceptanceSurface, expectedToken);
    return shadow && shadow->canPrepareAcceptance(acceptanceSurface, expectedToken);
}

bool AutocompletePipeline::canAcceptNext(const SuggestionSurfaceState& surface, const SuggestionAcceptanceToken& expectedToken) {
    if (hasActiveAcceptanceTransaction() || activeSessionMutationTicket_ || deferredPhysicalDisplaySettlement_) return false;
    return canRetainExactVisibleAcceptance(surface, expectedToken);
}

SuggestionSurfaceState AutocompletePipeline::acceptedSurfaceAfterInjection(const std::string& acceptedText,
                                                                           const SuggestionSurfaceState& from) const {
    const std::string expectedDraft = from.draft + acceptedText;
    if (acceptedSurfaceProjector_) {
        const SuggestionSurfaceState projected = acceptedSurfaceProjector_(from, acceptedText);
        const bool usable = sameSuggestionString(projected.surfaceID, from.surfaceID) &&
                            projected.revisionId >= from.revisionId &&
                            projected.surroundingContextObservationRevision == from.surroundingContextObservationRevision &&
                            SuggestionTextBytes::equals(projected.draft, expectedDraft) &&
                            projected.proofKind == SuggestionSurfaceProofKind::projected &&
                            projected.projectionBaseDraft &&
                            SuggestionTextBytes::hasPrefix(from.draft, *projected.projectionBaseDraft);
        if (usable) return projected;
    }
    SharedText base = from.draft;
    if (from.proofKind == SuggestionSurfaceProofKind::projected && from.projectionBaseDraft) base = *from.projectionBaseDraft;
    return SuggestionSurfaceState{.surfaceID = from.surfaceID,
                                  .revisionId = from.revisionId,
                                  .surroundingContextObservationRevision = from.surroundingContextObservationRevision,
                                  .draft = expectedDraft,
                                  .placementReadiness = SuggestionPlacementReadiness::retryableUnavailable(),
                                  .canInject = false,
                                  .proofKind = SuggestionSurfaceProofKind::projected,
                                  .projectionBaseDraft = std::move(base)};
}

// Tab acceptance, the typing step: types the prepared acceptance under the hand-off's
// authorization, feeds the injection's outcome back to the session and reports what reached the
// app. (The transaction around it is above.)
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
