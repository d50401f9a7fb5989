// Acceptance: which text a Tab may type, reserving the queue for it, and the injection that
// types it while the display it accepts is still the one on screen.

#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"

#include <optional>
#include <string>
#include <utility>

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Generation.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

namespace {

// Unit `count` of the plan (counting from 1), when there is one.
const std::string* acceptanceUnit(int64_t count, const SuggestionDisplayPlan& plan) {
    const auto& units = plan.acceptanceUnits();
    if (count < 1 || static_cast<uint64_t>(count) > units.size()) {
        return nullptr;
    }
    return &units[static_cast<size_t>(count - 1)];
}

}  // namespace

bool SuggestionHandoffCoordinator::visibleDisplayMatches(const SuggestionAcceptanceToken& token) const {
    if (!visibleDisplayPlan_) {
        return false;
    }
    const auto& plan = *visibleDisplayPlan_;
    const auto* unit = acceptanceUnit(token.nextAcceptedUnitCount(), plan);
    return plan.displayID() == token.displayID() && sameSuggestionString(plan.surfaceID(), token.surfaceID()) &&
           plan.revisionId() == token.revisionId() && unit && SuggestionTextBytes::equals(*unit, token.textToInject());
}

std::optional<std::string> SuggestionHandoffCoordinator::acceptedText(int64_t count, const SuggestionDisplayPlan& plan) {
    if (!acceptanceUnit(count, plan)) {
        return std::nullopt;
    }
    std::string text;
    for (int64_t index = 0; index < count; ++index) {
        text += plan.acceptanceUnits()[static_cast<size_t>(index)];
    }
    return text;
}

bool SuggestionHandoffCoordinator::authorizes(const SuggestionAuthorizedInjection& injection) const {
    if (!visibleDisplayPlan_) {
        return false;
    }
    const auto& plan = *visibleDisplayPlan_;
    if (plan.displayID() != injection.displayID() || !sameSuggestionString(plan.surfaceID(), injection.surfaceID()) ||
        plan.revisionId() != injection.revisionId()) {
        return false;
    }
    const auto accepted = acceptedText(injection.acceptedUnitCount(), plan);
    const auto* unit = acceptanceUnit(injection.acceptedUnitCount(), plan);
    return accepted && SuggestionTextBytes::equals(*accepted, injection.acceptedText()) && unit &&
           SuggestionTextBytes::equals(*unit, injection.textToInject());
}

Async<std::optional<SuggestionAcceptanceReservation>> SuggestionHandoffCoordinator::reserveAcceptance(
    SuggestionAcceptanceToken expectedToken, CurrentnessInvalidation currentnessInvalidation,
    ShouldContinue shouldContinue) {
    return keepingAlive(shared_from_this(), &SuggestionHandoffCoordinator::reserveAcceptanceOperation,
                        std::move(expectedToken), std::move(currentnessInvalidation), std::move(shouldContinue));
}

Async<std::optional<SuggestionAcceptanceReservation>> SuggestionHandoffCoordinator::reserveAcceptanceOperation(
    SuggestionAcceptanceToken expectedToken, CurrentnessInvalidation currentnessInvalidation,
    ShouldContinue shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto isInvalidated = [&] { return currentnessInvalidation && currentnessInvalidation->isInvalidated(); };
    if (acceptanceReservation_ || pendingInjection_ || injectionInFlight_ || !visibleDisplayMatches(expectedToken) ||
        isInvalidated() || !shouldContinue()) {
        co_return std::nullopt;
    }

    const auto rememberedPlan = visibleDisplayPlan_;
    const auto rememberedProof = visibleSurfaceProof_;
    nextAcceptanceReservationID_ = nextGeneration(nextAcceptanceReservationID_);
    const SuggestionAcceptanceReservation reservation{.id = nextAcceptanceReservationID_};
    acceptanceReservation_ = reservation;

    for (;;) {
        if (inFlightRenderCount_ < 1) {
            if (acceptanceReservation_ == reservation && !isCurrentTaskCancelled() && !isInvalidated() &&
                visibleDisplayPlan_ == rememberedPlan && visibleSurfaceProof_ == rememberedProof &&
                visibleDisplayMatches(expectedToken) && shouldContinue()) {
                co_return reservation;
            }
            cancelAcceptanceReservation(reservation);
            co_return std::nullopt;
        }
        if (isCurrentTaskCancelled() || isInvalidated() || !shouldContinue()) {
            cancelAcceptanceReservation(reservation);
            co_return std::nullopt;
        }
        co_await waitForStateChange(
            [&] { return acceptanceReservation_ == reservation && inFlightRenderCount_ >= 1 && shouldContinue(); },
            currentnessInvalidation);
        // A committed clear or a cancellation already ended it: nothing to withdraw.
        if (acceptanceReservation_ != reservation) {
            co_return std::nullopt;
        }
    }
}

void SuggestionHandoffCoordinator::cancelAcceptanceReservation(SuggestionAcceptanceReservation reservation) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (acceptanceReservation_ != reservation) {
        return;
    }
    if (pendingInjection_ && pendingInjection_->reservation == reservation) {
        pendingInjection_.reset();
    }
    acceptanceReservation_.reset();
    resumeStateWaiters();
}

bool SuggestionHandoffCoordinator::prepareInjection(const SuggestionAuthorizedInjection& injection,
                                                    const SuggestionSurfaceState& currentSurface,
                                                    const SuggestionSurfaceState& renderedSurface,
                                                    SuggestionAcceptanceReservation reservation) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (acceptanceReservation_ != reservation || pendingInjection_ || !authorizes(injection) ||
        inFlightRenderCount_ != 0 || injectionInFlight_) {
        return false;
    }
    if (!sameSuggestionString(currentSurface.surfaceID, injection.surfaceID()) ||
        currentSurface.revisionId < injection.revisionId() || currentSurface.revisionId < renderedSurface.revisionId) {
        return false;
    }
    if (!visibleDisplayPlan_ || !SuggestionTextBytes::equals(currentSurface.draft, visibleDisplayPlan_->expectedDraft()) ||
        !currentSurface.canInject || !currentSurface.readyPlacement()) {
        return false;
    }
    if (!sameSuggestionString(renderedSurface.surfaceID, injection.surfaceID()) || visibleSurfaceProof_ != renderedSurface) {
        return false;
    }
    // Moving the generation withdraws the renders still queued and makes any
    // later render or targeted clear end this injection's currentness.
    ++renderGeneration_;
    pendingInjection_ = PendingAuthorizedInjection{
        .injection = injection,
        .currentSurface = currentSurface,
        .renderedSurface = renderedSurface,
        .generation = renderGeneration_,
        .reservation = reservation,
    };
    resumeStateWaiters();
    return true;
}

Async<SuggestionInjectionResult> SuggestionHandoffCoordinator::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState currentSurface,
    SuggestionSurfaceState renderedSurface, SuggestionAcceptanceReservation reservation,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    OnInjectionResolved onInjectionResolved, ShouldContinue shouldContinue) {
    return keepingAlive(shared_from_this(), &SuggestionHandoffCoordinator::injectOperation, std::move(injection),
                        std::move(currentSurface), std::move(renderedSurface), reservation, std::move(postAuthorization),
                        std::move(onInjectionResolved), std::move(shouldContinue));
}

Async<SuggestionInjectionResult> SuggestionHandoffCoordinator::injectOperation(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState currentSurface,
    SuggestionSurfaceState renderedSurface, SuggestionAcceptanceReservation reservation,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    OnInjectionResolved onInjectionResolved, ShouldContinue shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const bool matchesPending = pendingInjection_ && pendingInjection_->injection == injection &&
                                pendingInjection_->currentSurface == currentSurface &&
                                pendingInjection_->renderedSurface == renderedSurface &&
                                pendingInjection_->reservation == reservation && acceptanceReservation_ == reservation;
    if (!matchesPending) {
        auto result = SuggestionInjectionResult::notAttempted("pendingInjectionMismatch");
        onInjectionResolved(result);
        co_return result;
    }
    const PendingAuthorizedInjection pending = *std::exchange(pendingInjection_, std::nullopt);

    // Consulted before typing and by the injector at every step. The caller's
    // test is not asked once the generation moved.
    std::function<bool()> isCurrent = [weakSelf = weak_from_this(), generation = pending.generation, shouldContinue] {
        auto coordinator = weakSelf.lock();
        return coordinator && coordinator->renderGeneration_ == generation && shouldContinue();
    };
    if (!isCurrent()) {
        cancelAcceptanceReservation(reservation);
        auto result = SuggestionInjectionResult::notAttempted("cancelledBeforeInjection");
        onInjectionResolved(result);
        co_return result;
    }

    injectionInFlight_ = true;
    auto result = co_await injector_->inject(pending.injection, pending.currentSurface, pending.renderedSurface,
                                             std::move(postAuthorization), isCurrent);
    onInjectionResolved(result);
    injectionInFlight_ = false;
    if (acceptanceReservation_ == reservation) {
        acceptanceReservation_.reset();
    }
    resumeStateWaiters();
    co_return result;
}

}  // namespace corvaline
