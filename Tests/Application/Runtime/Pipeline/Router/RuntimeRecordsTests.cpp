// The records and interface defaults between the input gateway, the router and the adapters.

#include "Application/Runtime/Pipeline/Router/RuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Router/RuntimeInputEventHandling.h"
#include "Application/Runtime/Pipeline/Router/RuntimeResetContext.h"
#include "Application/Runtime/Pipeline/Router/RuntimeResetLease.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefresh.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

RuntimeSurfaceProofRefresh refresh(bool pretyping, std::optional<uint64_t> generation) {
    return RuntimeSurfaceProofRefresh(RuntimeSurfaceProofRefreshReason::appSwitch,
                                      RuntimeSurfaceProofRefreshOrigin::independent(), "com.apple.Notes", 42, true,
                                      pretyping, generation, 7, 6);
}

TEST(RuntimeSurfaceProofRefresh, CarriesAModelTokenOnlyForAPretypingAcquisitionWithAGeneration) {
    EXPECT_FALSE(refresh(false, 9).idleModelPreparationToken());
    EXPECT_FALSE(refresh(true, std::nullopt).idleModelPreparationToken());
    const auto acquisition = refresh(true, 9);
    ASSERT_TRUE(acquisition.idleModelPreparationToken());
    EXPECT_EQ(acquisition.idleModelPreparationToken()->focusRoutingIdentifier, acquisition.routingIdentifier());
    EXPECT_EQ(acquisition.idleModelPreparationToken()->interactiveCancellationGeneration, 9u);
    EXPECT_EQ(acquisition.hostTextMutationGenerationFence(), 7u);
    EXPECT_EQ(acquisition.hostTextMutationResolutionFence(), 6u);

    // Every request is its own, even from the same arguments; copies are equal.
    EXPECT_NE(refresh(false, 9), refresh(false, 9));
    EXPECT_EQ(acquisition, RuntimeSurfaceProofRefresh(acquisition));
}

TEST(RuntimeSurfaceProofRefresh, ReasonsAndOriginsCompareByCaseAndPayload) {
    EXPECT_EQ(runtimeSurfaceProofRefreshReason("viewportChanged"), RuntimeSurfaceProofRefreshReason::viewportChanged);
    EXPECT_EQ(runtimeSurfaceProofRefreshReason("ViewportChanged"), std::nullopt);
    EXPECT_EQ(name(RuntimeSurfaceProofRefreshReason::hostTextSettled), "hostTextSettled");
    EXPECT_EQ(RuntimeSurfaceProofRefreshOrigin::pointerHostDelivery(3), RuntimeSurfaceProofRefreshOrigin::pointerHostDelivery(3));
    EXPECT_NE(RuntimeSurfaceProofRefreshOrigin::pointerHostDelivery(3), RuntimeSurfaceProofRefreshOrigin::pointerHostDelivery(4));
    EXPECT_NE(RuntimeSurfaceProofRefreshOrigin::pointerHostDelivery(0), RuntimeSurfaceProofRefreshOrigin::independent());
}

TEST(RuntimeResetContext, ALegacyContextIsKindOtherWithTheReason) {
    EXPECT_EQ(RuntimeResetContext::legacy("inputPaused"),
              (RuntimeResetContext{.kind = RuntimeResetKind::other(), .diagnosticReason = "inputPaused"}));
    EXPECT_NE(RuntimeResetContext::legacy("inputPaused"),
              (RuntimeResetContext{.kind = RuntimeResetKind::requested(), .diagnosticReason = "inputPaused"}));
    EXPECT_NE(RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::pointerCaptureCancelled(std::nullopt)),
              RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::pointerCaptureCancelled(0)));
    EXPECT_EQ(RuntimeResetKind::adapterSwitch("slack"), RuntimeResetKind::adapterSwitch("slack"));
}

TEST(RuntimeResetLease, AJoinedLeaseCompletesAfterEachOfItsLeasesAndCoversTheirUnion) {
    TestExecutor executor;
    std::vector<std::string> finished;
    auto after = [&finished](std::chrono::milliseconds delay, std::string label) {
        return RuntimeResetLease::over([&finished, delay, label]() -> Async<void> {
            co_await sleepFor(delay);
            finished.push_back(label);
        });
    };
    auto slow = after(20ms, "slow");
    slow.coveredOwnerships = {{.adapterID = "slack", .generation = 1}};
    auto fast = after(5ms, "fast");
    fast.coveredOwnerships = {{.adapterID = "notes", .generation = 2}, {.adapterID = "slack", .generation = 1}};
    auto joined = RuntimeResetLease::joining({slow, fast});
    auto waiter = Task<void>::start([joined, &finished]() -> Async<void> {
        co_await joined.waitForCompletion();
        finished.push_back("joined");
    });
    EXPECT_EQ(joined.coveredOwnerships.size(), 2u);

    executor.runUntilIdle();
    executor.advance(10ms);
    EXPECT_THAT(finished, ElementsAre("fast"));
    executor.advance(10ms);
    EXPECT_THAT(finished, ElementsAre("fast", "slow", "joined"));

    auto empty = RuntimeResetLease::joining({});
    executor.runUntilIdle();
    EXPECT_TRUE(empty.completion.isFinished());
    EXPECT_TRUE(empty.coveredOwnerships.empty());
}

// An adapter that implements only what every adapter must.
class MinimalAdapter final : public RuntimeAdapter {
public:
    using RuntimeAdapter::cancelPendingWork;
    using RuntimeAdapter::reset;

    std::vector<std::string> calls;

    std::string runtimeAdapterID() const override { return "notes"; }
    bool canHandle(const std::string& targetBundleId) const override { return targetBundleId == "com.apple.Notes"; }
    Async<void> handle(KeystrokeEvent, std::optional<SuggestionOpportunity>, std::string) override { co_return; }
    Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh) override { co_return; }
    void cancelPendingWork(const std::string& reason) override { calls.push_back("cancel " + reason); }
    Async<void> reset(std::optional<std::string> surfaceID, std::string reason) override {
        calls.push_back("reset " + surfaceID.value_or("all") + " " + reason);
        co_return;
    }
};

TEST(RuntimeAdapter, TheDefaultsClaimNothingOutrightAndForwardContextsAsReasons) {
    TestExecutor executor;
    MinimalAdapter adapter;
    const KeystrokeEvent key;
    const PointerEventObservation pointer(PointerEventPhase::down, 1, PointerEventButton::primary, false, 1, 0, 0,
                                          std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const auto request = refresh(false, std::nullopt);
    for (const auto& [bundle, expected] : {std::pair{"com.apple.Notes", RuntimeAdapterRoutingDecision::deferToBundleMatch},
                                           std::pair{"com.apple.Safari", RuntimeAdapterRoutingDecision::skip}}) {
        EXPECT_EQ(adapter.routingDecision(key, bundle), expected) << bundle;
        EXPECT_EQ(adapter.routingDecision(pointer, bundle), expected) << bundle;
        EXPECT_EQ(adapter.routingDecision(request, bundle), expected) << bundle;
    }
    EXPECT_TRUE(adapter.supportsPretypingSurfaceAcquisition());
    EXPECT_EQ(adapter.pretypingSurfaceAcquisitionDelayNanoseconds(request), 0u);
    EXPECT_EQ(adapter.pretypingRouteAcquisitionState(request), RuntimePretypingRouteAcquisitionState::notApplicable);
    EXPECT_FALSE(adapter.supportsPreRoutingHostDeliveredPointerDragCapture());
    EXPECT_EQ(adapter.protectedInteractionTargetProcessIdentifier(), std::nullopt);

    adapter.cancelPendingWork(RuntimeResetContext::legacy("appSwitch"));
    std::optional<RuntimePhysicalSuggestionClearSettlement> settlement;
    auto task = Task<void>::start([&]() -> Async<void> {
        co_await adapter.reset(std::string("surface-1"));
        co_await adapter.reset(std::nullopt, RuntimeResetContext::legacy("inputPaused"));
        settlement = co_await adapter.clearPhysicalSuggestionDisplay();
    });
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_THAT(adapter.calls, ElementsAre("cancel appSwitch", "reset surface-1 resetRequested", "reset all inputPaused"));
    EXPECT_EQ(settlement, RuntimePhysicalSuggestionClearSettlement::notCommitted);
}

// The handler records which reset its default leases reached.
class ResetRecordingHandler final : public RuntimeInputEventHandling {
public:
    std::vector<std::string> resets;

    std::optional<int32_t> protectedTargetProcessIdentifierForIndeterminateFrontmost() override { return std::nullopt; }
    uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh&) override { return 0; }
    Async<void> handle(KeystrokeEvent, std::optional<SuggestionOpportunity>, std::optional<std::string>) override { co_return; }
    Async<void> observePointerEvent(PointerEventObservation, std::optional<std::string>) override { co_return; }
    void observeHostDeliveredPointerDrag(const PointerEventObservation&, const std::optional<std::string>&) override {}
    void inputResolutionDidComplete(const KeystrokeEvent&, const std::optional<std::string>&) override {}
    Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh) override { co_return; }
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay(std::string) override {
        co_return RuntimePhysicalSuggestionClearSettlement::cleared;
    }
    void cancelIdleModelPreparationForInteractiveInput() override {}
    void cancelActivePendingWork(const std::string&) override {}
    void cancelActivePendingWork(const RuntimeResetContext&) override {}
    Async<void> resetActive(std::string) override { co_return; }
    Async<void> resetActive(RuntimeResetContext context) override {
        co_await sleepFor(10ms);
        resets.push_back("active " + context.diagnosticReason);
    }
    Async<void> reset(std::optional<std::string>, std::string) override { co_return; }
    Async<void> reset(std::optional<std::string> surfaceID, RuntimeResetContext context) override {
        resets.push_back(surfaceID.value_or("all") + " " + context.diagnosticReason);
        co_return;
    }
};

TEST(RuntimeInputEventHandling, DefaultLeasesRunTheResetsAndAnExtendingLeaseWaitsForTheEarlierOnes) {
    TestExecutor executor;
    auto handler = std::make_shared<ResetRecordingHandler>();
    auto earlier = RuntimeResetLease::over([]() -> Async<void> { co_await sleepFor(50ms); });
    auto extended = handler->beginActiveReset(RuntimeResetContext::legacy("appSwitch"), {earlier});
    auto single = handler->beginReset(std::string("surface-1"), RuntimeResetContext::legacy("inputPaused"));
    EXPECT_TRUE(extended.coveredOwnerships.empty());

    executor.runUntilIdle();
    EXPECT_THAT(handler->resets, ElementsAre("surface-1 inputPaused"));
    EXPECT_TRUE(single.completion.isFinished());
    executor.advance(10ms);
    EXPECT_THAT(handler->resets, ElementsAre("surface-1 inputPaused", "active appSwitch"));
    EXPECT_FALSE(extended.completion.isFinished()) << "the earlier lease is still running";
    executor.advance(40ms);
    EXPECT_TRUE(extended.completion.isFinished());
}

TEST(NoOpRuntimeInputEventHandler, AnswersAtOnceAndChangesNothing) {
    TestExecutor executor;
    auto handler = std::make_shared<NoOpRuntimeInputEventHandler>();
    EXPECT_EQ(handler->protectedTargetProcessIdentifierForIndeterminateFrontmost(), std::nullopt);
    EXPECT_EQ(handler->pretypingSurfaceAcquisitionDelayNanoseconds(refresh(true, 1)), 0u);
    std::optional<RuntimePhysicalSuggestionClearSettlement> settlement;
    auto task = Task<void>::start([&]() -> Async<void> {
        settlement = co_await handler->clearPhysicalSuggestionDisplay("slack");
        co_await handler->beginActiveReset(RuntimeResetContext::legacy("x")).waitForCompletion();
        co_await handler->beginReset(std::nullopt, RuntimeResetContext::legacy("y")).waitForCompletion();
    });
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(settlement, RuntimePhysicalSuggestionClearSettlement::notCommitted);
}

}  // namespace
}  // namespace corvaline
