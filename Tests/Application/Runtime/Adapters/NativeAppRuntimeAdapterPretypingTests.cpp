// The pretyping writing-context boundary: begun, read, validated, resolved or abandoned.

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Tests/Application/Runtime/Adapters/NativeAppRuntimeAdapterTestSupport.h"

namespace corvaline::native_app_testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::Contains;
using ::testing::IsEmpty;

class PretypingTest : public NativeAppRuntimeAdapterTest {
protected:
    Task<std::optional<uint64_t>> startBegin(std::string reason) {
        return Task<std::optional<uint64_t>>::start([this, reason]() {
            return adapter->beginPretypingWritingContextTransition(process, reason);
        });
    }
    uint64_t begin(std::string reason = "commentActivated") {
        auto task = startBegin(std::move(reason));
        drive(task);
        EXPECT_TRUE(task.result().has_value()) << "the boundary is ready";
        return task.result().value_or(0);
    }
    Task<bool> startRefresh(uint64_t identifier, std::function<bool()> validator, std::string reason = "comment") {
        return Task<bool>::start([this, identifier, validator, reason]() {
            return adapter->refreshPretypingWritingContext(process, identifier, reason, validator);
        });
    }
    bool recoveredWith(const std::string& reason) const {
        return readsFor("contracts:pretypingWritingContextBoundaryRecovery:" + reason) > 0;
    }
};

TEST_F(PretypingTest, OfTwoBeginsOnlyTheSecondIsReady) {
    auto first = startBegin("first");
    auto second = startBegin("second");
    drive(first);
    drive(second);
    settle();

    EXPECT_EQ(first.result(), std::nullopt);
    ASSERT_TRUE(second.result().has_value());
    ASSERT_TRUE(adapter->pretypingWritingContextBoundary().has_value());
    EXPECT_EQ(adapter->pretypingWritingContextBoundary()->identifier, *second.result());
    EXPECT_EQ(adapter->pretypingWritingContextBoundary()->phase, Phase::awaitingHostBinding);
    EXPECT_TRUE(pipeline->called("boundaryReset:pretypingWritingContextTransition:second"));
}

TEST_F(PretypingTest, ABoundaryHoldsRefreshesAndTypingOfItsProcess) {
    showSuggestion();
    begin();
    const uint64_t generation = adapter->lifecycleGeneration();
    const int readsBefore = reads();

    refresh(refreshRequest(RuntimeSurfaceProofRefreshReason::caretMoved));
    EXPECT_EQ(adapter->lifecycleGeneration(), generation) << "a held refresh changes nothing";
    typeCharacter('x');
    EXPECT_EQ(adapter->pretypingWritingContextBoundary()->mutationGeneration, 1u);
    EXPECT_EQ(adapter->pretypingWritingContextBoundary()->phase, Phase::awaitingHostBinding);
    EXPECT_THAT(resolutions, IsEmpty()) << "the product is not told of held typing";
    EXPECT_EQ(reads(), readsBefore);
}

TEST_F(PretypingTest, KeysDuringABoundaryAreHeldOrAbandonIt) {
    const struct {
        const char* what;
        KeystrokeType type;
        uint16_t keyCode;
        KeyboardModifierFlags modifiers;
        // The abandonment's reason; none when the key is only held.
        std::optional<std::string> abandonedWith;
    } rows[] = {
        {"an arrow", KeystrokeType::navigation(KeystrokeType::NavigationDirection::left), 123, {}, "navigationDuringAuthoritativeContextRead"},
        {"escape", KeystrokeType::escape(), 53, {}, "escapeDuringPretypingWritingContextBoundary"},
        {"tab", KeystrokeType::tab(), 48, {}, std::nullopt},
        {"a key command", KeystrokeType::character("="), 24, KeyboardModifierFlags::command, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        reset(std::nullopt, "nextRow");
        begin();
        pipeline->calls.clear();
        readLog.clear();
        const PretypingWritingContextBoundary before = *adapter->pretypingWritingContextBoundary();
        handle(key(row.type, row.keyCode, row.modifiers));
        if (!row.abandonedWith) {
            EXPECT_EQ(adapter->pretypingWritingContextBoundary(), before) << "held";
            EXPECT_THAT(pipeline->calls, IsEmpty());
            continue;
        }
        EXPECT_FALSE(adapter->pretypingWritingContextBoundary().has_value());
        EXPECT_TRUE(pipeline->called("boundaryReset:pretypingWritingContextBoundaryAbandoned:" + *row.abandonedWith));
        EXPECT_TRUE(recoveredWith(*row.abandonedWith));
    }
}

TEST_F(PretypingTest, AValidatedReadResolvesTheBoundary) {
    const uint64_t identifier = begin();
    const int contractsBefore = contractsReads;
    auto refresh = startRefresh(identifier, [] { return true; });
    drive(refresh);
    settle();
    EXPECT_TRUE(refresh.result());
    EXPECT_FALSE(adapter->pretypingWritingContextBoundary().has_value());
    EXPECT_EQ(contractsReads, contractsBefore + 1) << "the full context was read";
}

TEST_F(PretypingTest, TypingWhileTheFullContextIsReadAbandonsAndRecovers) {
    const uint64_t identifier = begin();
    auto refresh = startRefresh(identifier, [] { return true; });
    // Typed after the read started and before it could apply.
    std::optional<PretypingWritingContextBoundary> afterTyping;
    auto typing = Task<void>::start([this, &afterTyping]() -> Async<void> {
        co_await adapter->handle(character('x'), std::nullopt, kBundle);
        afterTyping = adapter->pretypingWritingContextBoundary();
    });
    drive(refresh);
    drive(typing);
    settle();

    ASSERT_TRUE(afterTyping.has_value());
    EXPECT_EQ(afterTyping->phase, Phase::invalidating) << "abandoned at once";
    EXPECT_EQ(afterTyping->mutationGeneration, 1u);
    EXPECT_FALSE(refresh.result());
    EXPECT_FALSE(adapter->pretypingWritingContextBoundary().has_value()) << "the last invalidation removed it";
    EXPECT_THAT(resolutions, IsEmpty());
    const bool recovered = recoveredWith("textMutationDuringAuthoritativeContextRead") ||
                           recoveredWith("authoritativeContextRefreshNotApplied:comment") ||
                           recoveredWith("authoritativeContextRefreshSuperseded:comment");
    EXPECT_TRUE(recovered) << "the current writing context is read again";
}

TEST_F(PretypingTest, ARejectingValidatorAbandonsAndRecovers) {
    const uint64_t identifier = begin();
    // The product's context moves on once the read was applied.
    bool contextIsCurrent = true;
    pipeline->afterUpdate = [&] { contextIsCurrent = false; };
    auto refresh = startRefresh(identifier, [&] { return contextIsCurrent; });
    drive(refresh);
    settle();

    EXPECT_FALSE(refresh.result());
    EXPECT_FALSE(adapter->pretypingWritingContextBoundary().has_value());
    EXPECT_TRUE(pipeline->called("boundaryReset:pretypingWritingContextBoundaryAbandoned:authoritativeContextValidationRejected:comment"));
    EXPECT_TRUE(recoveredWith("authoritativeContextValidationRejected:comment"));
}

TEST_F(PretypingTest, ARefreshWithoutAnyValidatorAbandons) {
    const uint64_t identifier = begin();
    auto refresh = startRefresh(identifier, nullptr);
    drive(refresh);
    settle();
    EXPECT_FALSE(refresh.result());
    EXPECT_TRUE(pipeline->called("boundaryReset:pretypingWritingContextBoundaryAbandoned:missingAuthoritativeContextValidator:comment"));
}

TEST_F(PretypingTest, AResetDuringInvalidationWaitsForItThenResetsThePipeline) {
    const uint64_t identifier = begin();
    adapter->abandonPretypingWritingContextTransition(identifier, "test", false);
    ASSERT_EQ(adapter->pretypingWritingContextBoundary()->phase, Phase::invalidating);
    pipeline->calls.clear();
    reset(std::nullopt, "focusMoved");

    EXPECT_FALSE(adapter->pretypingWritingContextBoundary().has_value());
    const auto& calls = pipeline->calls;
    const auto boundaryDone = std::find(calls.begin(), calls.end(), "boundaryResetDone");
    const auto pipelineReset = std::find(calls.begin(), calls.end(), "reset:nil:focusMoved");
    ASSERT_NE(boundaryDone, calls.end());
    ASSERT_NE(pipelineReset, calls.end());
    EXPECT_LT(boundaryDone, pipelineReset) << "the invalidation ends before the pipeline is reset";
    EXPECT_THAT(calls, Contains("boundaryReset:pretypingWritingContextBoundaryAbandoned:runtimeReset:focusMoved"));
    EXPECT_EQ(readsFor("contracts:pretypingWritingContextBoundaryRecovery:runtimeReset:focusMoved"), 0u) << "no recovery";
}

TEST_F(PretypingTest, CancellingPendingWorkAbandonsUnlessItPreservesTheBoundary) {
    const uint64_t identifier = begin();
    const uint64_t generation = adapter->lifecycleGeneration();
    adapter->cancelPendingWork("codexTransition", true);
    EXPECT_EQ(adapter->lifecycleGeneration(), generation);
    EXPECT_EQ(adapter->pretypingWritingContextBoundary()->phase, Phase::awaitingHostBinding);

    adapter->cancelPendingWork("appSwitch");
    settle();
    EXPECT_TRUE(pipeline->called("boundaryReset:pretypingWritingContextBoundaryAbandoned:pendingWorkCancelled:appSwitch"));
    EXPECT_FALSE(adapter->pretypingWritingContextBoundary().has_value());
    EXPECT_EQ(readsFor("contracts:pretypingWritingContextBoundaryRecovery:pendingWorkCancelled:appSwitch"), 0u);
    (void)identifier;
}

}  // namespace
}  // namespace corvaline::native_app_testing
