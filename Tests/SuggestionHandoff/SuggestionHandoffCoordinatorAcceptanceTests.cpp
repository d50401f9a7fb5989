#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/SuggestionHandoff/CoordinatorHarness.h"

namespace corvaline::coordinator_testing {
namespace CORVALINE_FILE_LOCAL {

using Outcome = SuggestionDisplayApplyOutcome;
using Reservation = SuggestionAcceptanceReservation;

SuggestionAcceptanceToken tokenFor(uint64_t displayID, int64_t unit, std::string text) {
    return *SuggestionAcceptanceToken::make(displayID, kSurface, 7, unit, std::move(text));
}

// The first Tab on plan(1): "ate ".
SuggestionAuthorizedInjection firstUnit(uint64_t displayID = 1) {
    return *SuggestionAuthorizedInjection::make(displayID, kSurface, 7, 1, "ate ", "ate ");
}

class AcceptanceTest : public CoordinatorTest {
protected:
    // Shows plan(1) and reserves its first Tab.
    Reservation reserveShownPlan() {
        showNow(plan(1));
        auto task = startReserve(plan(1).nextAcceptanceToken());
        run();
        EXPECT_TRUE(task.isFinished());
        return task.result().value_or(Reservation{});
    }

    Reservation prepareShownPlan() {
        const auto reservation = reserveShownPlan();
        EXPECT_TRUE(coordinator->prepareInjection(firstUnit(), surface(), surface(), reservation));
        return reservation;
    }

    // Whether a fresh reservation for the visible plan's first Tab is granted now.
    bool canReserveAgain() {
        auto task = startReserve(plan(1).nextAcceptanceToken());
        run();
        const auto granted = task.result();
        if (granted) coordinator->cancelAcceptanceReservation(*granted);
        return granted.has_value();
    }
};

TEST_F(AcceptanceTest, ReservationIsRefusedUnlessTheTokenNamesTheVisibleUnit) {
    showNow(plan(1));
    auto invalidated = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    invalidated->invalidate();
    struct Case {
        const char* name;
        SuggestionAcceptanceToken token;
        SuggestionHandoffCoordinator::CurrentnessInvalidation invalidation;
        bool shouldContinue;
    };
    const std::vector<Case> refusals = {
        {"unit beyond the plan", tokenFor(1, 3, "so much"), nullptr, true},
        {"another display", tokenFor(2, 1, "ate "), nullptr, true},
        {"unit text differs", tokenFor(1, 2, "ate "), nullptr, true},
        {"another revision", *SuggestionAcceptanceToken::make(1, kSurface, 8, 1, "ate "), nullptr, true},
        {"already invalidated", plan(1).nextAcceptanceToken(), invalidated, true},
        {"caller gave up", plan(1).nextAcceptanceToken(), nullptr, false},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        auto task = startReserve(refusal.token, refusal.invalidation, [&refusal] { return refusal.shouldContinue; });
        run();
        EXPECT_EQ(task.result(), std::nullopt);
    }

    // The second unit is a valid token too; refusals issued no identifier.
    auto first = startReserve(tokenFor(1, 2, "so much"));
    run();
    EXPECT_EQ(first.result(), Reservation{1});
    auto second = startReserve(plan(1).nextAcceptanceToken());
    run();
    EXPECT_EQ(second.result(), std::nullopt);
}

TEST_F(AcceptanceTest, ReservationWaitsForAnActingRender) {
    showNow(plan(1));
    // A render that ends without changing the screen: the reservation then completes.
    auto unchangedRender = startShow(plan(2));
    run();
    auto invalidation = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    auto reserve = startReserve(plan(1).nextAcceptanceToken(), invalidation);
    run();
    EXPECT_FALSE(reserve.isFinished());
    executor->release(*executor->renders.back(), ScriptedExecutor::returnWithoutCommit());
    run();
    EXPECT_EQ(unchangedRender.result(), Outcome::unchanged());
    EXPECT_EQ(reserve.result(), Reservation{1});
    // The wait's observer left the token when the wait ended: tripping it now wakes nobody.
    invalidation->invalidate();
    EXPECT_FALSE(testExecutor->hasReadyJobs());
    coordinator->cancelAcceptanceReservation(Reservation{1});

    // A render that commits another plan meanwhile: the reservation is withdrawn.
    auto replacing = startShow(plan(2));
    run();
    auto withdrawn = startReserve(plan(1).nextAcceptanceToken());
    run();
    executor->release(*executor->renders.back(), ScriptedExecutor::showAsRequested());
    run();
    EXPECT_EQ(replacing.result(), Outcome::resolved(rendered(plan(2), surface())));
    EXPECT_EQ(withdrawn.result(), std::nullopt);
    auto fresh = startReserve(plan(2).nextAcceptanceToken());
    run();
    EXPECT_EQ(fresh.result(), Reservation{3});
}

TEST_F(AcceptanceTest, ClearCommittedWhileReservingEndsTheReservation) {
    showNow(plan(1));
    executor->suspendClears = true;
    auto clear = startClear(std::string(kSurface));
    run();
    ASSERT_EQ(executor->clears.size(), 1u);
    auto reserve = startReserve(plan(1).nextAcceptanceToken());
    run();
    EXPECT_FALSE(reserve.isFinished());

    executor->release(*executor->clears[0]);
    run();
    EXPECT_EQ(clear.result(), SuggestionClearOutcome::cleared);
    EXPECT_EQ(reserve.result(), std::nullopt);
}

TEST_F(AcceptanceTest, WaitingReservationEndsWhenTheAcceptanceStopsBeingCurrent) {
    showNow(plan(1));
    auto invalidation = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    auto render = startShow(plan(2));
    run();
    auto invalidatedWait = startReserve(plan(1).nextAcceptanceToken(), invalidation);
    run();
    EXPECT_FALSE(invalidatedWait.isFinished());

    // The input side trips the token on its own thread; only a main-thread wake-up follows.
    std::thread inputSide([invalidation] { invalidation->invalidate(); });
    inputSide.join();
    run();
    EXPECT_EQ(invalidatedWait.result(), std::nullopt);

    auto cancelledWait = startReserve(plan(1).nextAcceptanceToken());
    run();
    EXPECT_FALSE(cancelledWait.isFinished());
    cancelledWait.cancel();
    run();
    EXPECT_EQ(cancelledWait.result(), std::nullopt);

    executor->release(*executor->renders.back(), ScriptedExecutor::returnWithoutCommit());
    run();
    EXPECT_EQ(render.result(), Outcome::unchanged());
    EXPECT_TRUE(canReserveAgain());
}

TEST_F(AcceptanceTest, PreparationIsRefusedWithoutChangingAnything) {
    // Rendered against a newer read than the plan's revision.
    showNow(plan(1), surface(), surface(kSurface, 8));
    auto reserve = startReserve(plan(1).nextAcceptanceToken());
    run();
    const auto reservation = *reserve.result();
    const auto rendered = surface(kSurface, 8);
    auto noTyping = surface(kSurface, 8);
    noTyping.canInject = false;
    auto noPlacement = surface(kSurface, 8);
    noPlacement.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();

    struct Case {
        const char* name;
        SuggestionAuthorizedInjection injection;
        SuggestionSurfaceState current;
        SuggestionSurfaceState renderedSurface;
        Reservation reservation;
    };
    const std::vector<Case> refusals = {
        {"another reservation", firstUnit(), rendered, rendered, Reservation{reservation.id + 1}},
        {"text the plan does not hold",
         *SuggestionAuthorizedInjection::make(1, kSurface, 7, 1, "ate so", "ate so"), rendered, rendered, reservation},
        {"current read older than the rendered one", firstUnit(), surface(kSurface, 7), rendered, reservation},
        {"field of another surface", firstUnit(), surface(kOtherSurface, 8), rendered, reservation},
        {"draft changed", firstUnit(), surface(kSurface, 8, "Thanks for the upda"), rendered, reservation},
        {"field cannot be typed into", firstUnit(), noTyping, rendered, reservation},
        {"no placement", firstUnit(), noPlacement, rendered, reservation},
        {"rendered proof not the one on screen", firstUnit(), rendered, surface(kSurface, 7), reservation},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_FALSE(
            coordinator->prepareInjection(refusal.injection, refusal.current, refusal.renderedSurface, refusal.reservation));
    }
    EXPECT_TRUE(coordinator->prepareInjection(firstUnit(), rendered, rendered, reservation));
    EXPECT_FALSE(coordinator->prepareInjection(firstUnit(), rendered, rendered, reservation));
    coordinator->cancelAcceptanceReservation(reservation);
}

TEST_F(AcceptanceTest, InjectionTypesTheTextAndEndsTheReservation) {
    const auto reservation = prepareShownPlan();
    auto inject = startInject(firstUnit(), reservation);
    run();
    for (int key = 0; key < 4; ++key) {
        ASSERT_EQ(executor->injections.size(), 1u);
        executor->releaseKeystroke(*executor->injections[0]);
        run();
    }
    EXPECT_EQ(inject.result(), SuggestionInjectionResult::posted("typed"));
    EXPECT_EQ(injectionResults, std::vector<SuggestionInjectionResult>{SuggestionInjectionResult::posted("typed")});
    EXPECT_EQ(executor->typed, "ate ");
    EXPECT_TRUE(canReserveAgain());
}

TEST_F(AcceptanceTest, MismatchedInjectionLeavesThePendingOne) {
    const auto reservation = prepareShownPlan();
    const std::vector<std::pair<const char*, std::function<Task<SuggestionInjectionResult>()>>> mismatches = {
        {"another reservation", [&] { return startInject(firstUnit(), Reservation{reservation.id + 1}); }},
        {"another current surface", [&] { return startInject(firstUnit(), reservation, surface(kSurface, 9)); }},
    };
    for (const auto& [name, start] : mismatches) {
        SCOPED_TRACE(name);
        auto task = start();
        run();
        EXPECT_EQ(task.result(), SuggestionInjectionResult::notAttempted("pendingInjectionMismatch"));
    }
    EXPECT_EQ(injectionResults.size(), 2u);
    EXPECT_TRUE(executor->injections.empty());
    coordinator->cancelAcceptanceReservation(Reservation{reservation.id + 1});  // stale: ignored

    auto matching = startInject(firstUnit(), reservation);
    run();
    ASSERT_EQ(executor->injections.size(), 1u);
    while (executor->injections[0]->nextKeystroke) {
        executor->releaseKeystroke(*executor->injections[0]);
        run();
    }
    EXPECT_EQ(matching.result(), SuggestionInjectionResult::posted("typed"));
}

TEST_F(AcceptanceTest, RenderRequestedBeforeTypingCancelsTheInjection) {
    const auto reservation = prepareShownPlan();
    auto render = startShow(plan(2));
    run();
    EXPECT_TRUE(executor->renders.size() == 1u);  // waits behind the pending injection

    auto inject = startInject(firstUnit(), reservation);
    run();
    EXPECT_EQ(inject.result(), SuggestionInjectionResult::notAttempted("cancelledBeforeInjection"));
    EXPECT_EQ(injectionResults.size(), 1u);
    EXPECT_TRUE(executor->injections.empty());

    // The reservation was withdrawn, so the render goes ahead.
    ASSERT_EQ(executor->renders.size(), 2u);
    executor->release(*executor->renders[1], ScriptedExecutor::showAsRequested());
    run();
    EXPECT_EQ(render.result(), Outcome::resolved(rendered(plan(2), surface())));
}

TEST_F(AcceptanceTest, RenderRequestedWhileTypingStopsTheInjectorAtItsNextCheck) {
    const auto reservation = prepareShownPlan();
    auto inject = startInject(firstUnit(), reservation);
    run();
    ASSERT_EQ(executor->injections.size(), 1u);
    auto& typing = *executor->injections[0];
    executor->releaseKeystroke(typing);
    run();
    EXPECT_EQ(executor->typed, "a");

    auto render = startShow(plan(2));
    run();
    EXPECT_EQ(executor->renders.size(), 1u);  // held back while typing
    EXPECT_FALSE(typing.shouldContinue());

    executor->releaseKeystroke(typing);
    run();
    EXPECT_EQ(inject.result(), SuggestionInjectionResult::failedAfterPosting("stopped"));
    EXPECT_EQ(injectionResults, std::vector<SuggestionInjectionResult>{*typing.result});
    EXPECT_EQ(executor->typed, "a");

    ASSERT_EQ(executor->renders.size(), 2u);
    executor->release(*executor->renders[1], ScriptedExecutor::showAsRequested());
    run();
    EXPECT_EQ(render.result(), Outcome::resolved(rendered(plan(2), surface())));
}

TEST_F(AcceptanceTest, ClearOfAnotherSurfaceDoesNotEndAPreparedInjection) {
    const auto reservation = prepareShownPlan();
    auto clear = startClear(std::string(kOtherSurface));
    run();
    EXPECT_FALSE(clear.isFinished());  // queued behind the acceptance

    auto inject = startInject(firstUnit(), reservation);
    run();
    while (executor->injections[0]->nextKeystroke) {
        executor->releaseKeystroke(*executor->injections[0]);
        run();
    }
    EXPECT_EQ(inject.result(), SuggestionInjectionResult::posted("typed"));
    EXPECT_EQ(clear.result(), SuggestionClearOutcome::cleared);
    EXPECT_TRUE(executor->clears.empty());
    EXPECT_EQ(coordinator->currentDisplayPlan(), plan(1));
}

TEST_F(AcceptanceTest, InjectorCheckAfterTheCoordinatorIsReleasedAnswersFalse) {
    const auto reservation = prepareShownPlan();
    auto inject = startInject(firstUnit(), reservation);
    run();
    auto& typing = *executor->injections[0];
    std::weak_ptr<SuggestionHandoffCoordinator> weak = coordinator;
    coordinator.reset();
    // The injection in progress keeps it alive and current.
    EXPECT_TRUE(typing.shouldContinue());
    while (typing.nextKeystroke) {
        executor->releaseKeystroke(typing);
        run();
    }
    EXPECT_EQ(inject.result(), SuggestionInjectionResult::posted("typed"));
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(typing.shouldContinue());
}

}  // namespace
}  // namespace corvaline::coordinator_testing
