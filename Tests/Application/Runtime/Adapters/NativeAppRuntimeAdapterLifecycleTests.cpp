// Surface-proof refreshes, resets and the lifecycle every continuation checks.

#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Tests/Application/Runtime/Adapters/NativeAppRuntimeAdapterTestSupport.h"

namespace corvaline::native_app_testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using LifecycleTest = NativeAppRuntimeAdapterTest;

TEST_F(LifecycleTest, AnIdlePreparationTokenIsPassedOnOnlyAfterALiveProof) {
    fieldReadable = false;
    refresh(refreshRequest(RuntimeSurfaceProofRefreshReason::appSwitch, std::string(kBundle), 7));
    EXPECT_THAT(pipeline->notedFocus, IsEmpty()) << "nothing proven";

    fieldReadable = true;
    const RuntimeSurfaceProofRefresh request = refreshRequest(RuntimeSurfaceProofRefreshReason::appSwitch, std::string(kBundle), 8);
    refresh(request);
    ASSERT_EQ(pipeline->notedFocus.size(), 1u);
    EXPECT_EQ(pipeline->notedFocus[0], *request.idleModelPreparationToken());
}

TEST_F(LifecycleTest, ARefreshForAnotherAppOrWithoutAProcessResets) {
    showSuggestion();
    refresh(refreshRequest(RuntimeSurfaceProofRefreshReason::caretMoved, std::string("com.example.Other")));
    EXPECT_TRUE(pipeline->called(std::string("reset:") + pipeline_testing::kSurface + ":surfaceProofRefreshTargetNotHandled"));
    EXPECT_EQ(adapter->activeProcessIdentifier(), std::nullopt);
    EXPECT_EQ(processTarget->processIdentifier, std::nullopt);
    EXPECT_EQ(activeProcessChanges.back(), std::nullopt);

    const RuntimeSurfaceProofRefresh orphan(RuntimeSurfaceProofRefreshReason::caretMoved, RuntimeSurfaceProofRefreshOrigin::independent(),
                                            std::string(kBundle), std::nullopt, false, false, std::nullopt, std::nullopt, std::nullopt);
    refresh(orphan);
    EXPECT_TRUE(pipeline->called("reset:nil:surfaceProofRefreshMissingProcessIdentifier"));
}

TEST_F(LifecycleTest, OnlyAResetWithoutASurfaceEmptiesTheBridgeBookkeeping) {
    bridgeEnables = true;
    refresh(refreshRequest());
    refresh(refreshRequest());
    EXPECT_THAT(bridgeActivations, ElementsAre(process)) << "an enabled bridge is not switched on again";

    reset(std::string(pipeline_testing::kSurface));
    refresh(refreshRequest());
    EXPECT_THAT(bridgeActivations, ElementsAre(process)) << "a reset naming a surface keeps it";

    reset(std::nullopt);
    EXPECT_THAT(adapter->hostAccessibilityBridge().preparedProcessIdentifiers, IsEmpty());
    EXPECT_THAT(adapter->hostAccessibilityBridge().activationAttempts, IsEmpty());
    refresh(refreshRequest());
    EXPECT_THAT(bridgeActivations, ElementsAre(process, process));
}

TEST_F(LifecycleTest, ABridgeThatNeverReportsEnabledIsTriedAtEveryPreparation) {
    refresh(refreshRequest());
    refresh(refreshRequest());
    EXPECT_GE(bridgeActivations.size(), 2u);
    EXPECT_EQ(adapter->hostAccessibilityBridge().activationAttempts.at(process), static_cast<int64_t>(bridgeActivations.size()));
}

TEST_F(LifecycleTest, TheLifecycleIsCurrentOnlyWhileThisAdapterPublishes) {
    refresh(refreshRequest());
    const uint64_t generation = adapter->lifecycleGeneration();
    EXPECT_TRUE(adapter->lifecycleIsCurrent(generation, process));
    EXPECT_FALSE(adapter->lifecycleIsCurrent(generation, process + 1));
    gate->activatePublisher(std::string("slack.nativeMac"));
    EXPECT_FALSE(adapter->lifecycleIsCurrent(generation, process)) << "another publisher is active";
    gate->activatePublisher(std::nullopt);
    EXPECT_FALSE(adapter->lifecycleIsCurrent(generation, process)) << "no publisher is active";
}

TEST_F(LifecycleTest, RegistrationsAreInvalidatedOnceWhenTheGenerationMovesAndAtOnceWhenStale) {
    const uint64_t generation = adapter->lifecycleGeneration();
    auto first = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    auto second = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    int fired = 0;
    first->observe([&] { ++fired; });
    second->observe([&] { ++fired; });
    ASSERT_TRUE(adapter->registerLifecycleCurrentnessInvalidation(generation, first).has_value());
    ASSERT_TRUE(adapter->registerLifecycleCurrentnessInvalidation(generation, second).has_value());

    adapter->cancelPendingWork("test");
    EXPECT_EQ(fired, 2);
    adapter->cancelPendingWork("again");
    EXPECT_EQ(fired, 2) << "the registry was emptied";

    auto stale = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    EXPECT_EQ(adapter->registerLifecycleCurrentnessInvalidation(generation, stale), std::nullopt);
    EXPECT_TRUE(stale->isInvalidated());
}

TEST_F(LifecycleTest, CountersWrapToOne) {
    NativeAppRuntimeAdapterTestAccess::setCounters(*adapter, std::numeric_limits<uint64_t>::max(),
                                                   std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(adapter->takeNextRevisionId(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(adapter->takeNextRevisionId(), 1u);
    EXPECT_EQ(adapter->advanceLifecycleGeneration(), 1u);

    NativeAppRuntimeAdapterTestAccess::setCounters(*adapter, 0, 0);
    EXPECT_EQ(adapter->takeNextRevisionId(), 1u);
    EXPECT_EQ(adapter->advanceLifecycleGeneration(), 1u);
}

TEST_F(LifecycleTest, WithTheAdapterReleasedItsCoordinatorCallbacksStandDown) {
    const std::shared_ptr<Adapter::Coordinator> coordinator = adapter->autocompleteCoordinator();
    adapter.reset();
    executor.runUntilIdle();
    using Read = RuntimeHostTextMutationFencedReadResult<Adapter::ContractsReadResult>;
    auto read = Task<Read>::start([this, coordinator]() -> Async<Read> {
        co_return co_await coordinator->readContracts(std::nullopt, 5, process, "test");
    });
    drive(read);
    const Read result = read.result();
    const auto* completed = result.as<Read::Completed>();
    ASSERT_NE(completed, nullptr);
    EXPECT_EQ(completed->value, Adapter::ContractsReadResult::unavailable(false, "runtimeAdapterDeallocated"));
    EXPECT_EQ(contractsReads, 0);
    EXPECT_EQ(coordinator->currentAppBundleId(), std::nullopt);
}

TEST_F(LifecycleTest, EachFormOfContractsReaderBecomesOneReadResult) {
    using Result = Adapter::ContractsReadResult;
    const Adapter::Contracts contracts =
        runtimeSurfaceContracts(SurfaceContracts<NoteContract>{.product = NoteContract{"note"}, .suggestionSurface = fieldSurface(3)});
    auto withReader = [&](std::function<Async<Result>()> read) {
        auto app = std::make_shared<testing::TestRuntimeApp>();
        app->rootFor = [](int32_t) { return std::optional<AXUIElement>(); };
        app->contracts = [read](std::optional<AXUIElement>, uint64_t) { return read(); };
        return Adapter::make(Adapter::Arguments{.runtimeAdapterID = "notes.other",
                                                .appBundleId = kBundle,
                                                .diagnosticNamespace = "notes",
                                                .app = app,
                                                .engine = pipeline,
                                                .tabCaptureGate = gate});
    };
    const std::optional<Adapter::Contracts> none;
    const struct {
        const char* what;
        std::shared_ptr<Adapter> adapter;
        Result expected;
    } rows[] = {
        {"synchronous, nothing read",
         withReader([&]() -> Async<Result> { co_return Result::ofSynchronousRead(none); }),
         Result::unavailable(true, "legacyContractsReaderMissing")},
        {"synchronous, read",
         withReader([&]() -> Async<Result> { co_return Result::ofSynchronousRead(contracts); }),
         Result::available(contracts)},
        {"asynchronous, nothing read",
         withReader([]() -> Async<Result> { co_return Result::ofAsynchronousRead(std::nullopt); }),
         Result::unavailable(true, "asyncContractsReaderMissing")},
        {"a read result, passed through",
         withReader([]() -> Async<Result> { co_return Result::unavailable(false, "documentNotFocused"); }),
         Result::unavailable(false, "documentNotFocused")},
    };
    using Read = RuntimeHostTextMutationFencedReadResult<Result>;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::shared_ptr<Adapter::Coordinator> coordinator = row.adapter->autocompleteCoordinator();
        auto read = Task<Read>::start([this, coordinator]() -> Async<Read> {
            co_return co_await coordinator->readContracts(std::nullopt, 3, process, "test");
        });
        drive(read);
        const Read result = read.result();
        ASSERT_NE(result.as<Read::Completed>(), nullptr);
        EXPECT_EQ(result.as<Read::Completed>()->value, row.expected);
    }
}

TEST_F(LifecycleTest, CanHandleIsExact) {
    EXPECT_TRUE(adapter->canHandle(kBundle));
    EXPECT_FALSE(adapter->canHandle("com.apple.notes"));
    EXPECT_FALSE(adapter->canHandle(std::string(kBundle) + " "));
}

}  // namespace
}  // namespace corvaline::native_app_testing
