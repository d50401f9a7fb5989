#include "Platform/Core/Generation.h"
#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"
#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"
#include "InputEvents/Implementation/HostPointerButtonState.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "Platform/EventServices/SimulatedEventHost.h"

#include "Tests/InputEvents/InputEventsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::freshProcessIdentifier;
using TextFence = HostTextMutationCaptureFence;
using PhysicalFence = HostPhysicalInputCaptureFence;
using FocusFence = HostFocusBoundaryCaptureFence;

TEST(Generation, AdvancesByOneAndWrapsToOne) {
    EXPECT_EQ(nextGeneration(0), 1u);
    EXPECT_EQ(nextGeneration(41), 42u);
    EXPECT_EQ(nextGeneration(std::numeric_limits<uint64_t>::max()), 1u);
}

// MARK: Text mutations

TEST(HostTextMutationCaptureFence, AnUnknownProcessHasNothingAndTheFirstCaptureIsOne) {
    int32_t process = freshProcessIdentifier();
    EXPECT_EQ(TextFence::snapshot(process), TextFence::Snapshot{});
    EXPECT_EQ(TextFence::State::recordMutation(process), 1u);
    EXPECT_EQ(TextFence::State::recordMutation(process), 2u);
    EXPECT_EQ(TextFence::snapshot(process),
              (TextFence::Snapshot{.capturedGeneration = 2, .hostDeliveryGeneration = std::nullopt, .runtimeResolutionGeneration = std::nullopt}));
}

TEST(HostTextMutationCaptureFence, DeliveriesAdvanceOnlyOverAnUnbrokenRun) {
    int32_t process = freshProcessIdentifier();
    struct Step {
        uint64_t delivered;
        std::optional<uint64_t> reached;
    };
    for (const auto& [delivered, reached] : std::vector<Step>{
             {0, std::nullopt},  // 0 is never a generation
             {3, std::nullopt},  // waits for 1 and 2
             {1, 1},
             {1, 1},  // already covered
             {2, 3},  // drains the waiting 3
             {5, 3},
             {4, 5},
             {2, 5}}) {
        TextFence::recordHostDelivery(delivered, process);
        EXPECT_EQ(TextFence::latestHostDeliveryGeneration(process), reached) << "after " << delivered;
    }
    // Runtime resolution keeps its own run.
    EXPECT_FALSE(TextFence::latestRuntimeResolutionGeneration(process));
}

TEST(HostTextMutationCaptureFence, RuntimeResolutionNeedsAGenerationAndAProcess) {
    int32_t process = freshProcessIdentifier();
    TextFence::recordRuntimeResolution(std::nullopt, process);
    TextFence::recordRuntimeResolution(1, std::nullopt);
    EXPECT_FALSE(TextFence::latestRuntimeResolutionGeneration(process));

    KeystrokeEvent keystroke;
    keystroke.hostTextMutationGeneration = 2;
    TextFence::recordRuntimeResolution(keystroke);  // no target: nothing
    keystroke.targetProcessIdentifier = process;
    TextFence::recordRuntimeResolution(keystroke);
    EXPECT_FALSE(TextFence::latestRuntimeResolutionGeneration(process));  // 2 waits for 1
    TextFence::recordRuntimeResolution(1, process);
    EXPECT_EQ(TextFence::latestRuntimeResolutionGeneration(process), 2u);
    EXPECT_FALSE(TextFence::latestHostDeliveryGeneration(process));
}

TEST(HostTextMutationCaptureFence, AStableSectionRunsOnlyOnAnUnchangedSnapshot) {
    int32_t process = freshProcessIdentifier();
    TextFence::State::recordMutation(process);
    auto seen = TextFence::snapshot(process);
    EXPECT_EQ(TextFence::withStableSnapshot(seen, process, [] { return 7; }), 7);

    TextFence::State::recordMutation(process);  // a newer keystroke arrives
    bool ran = false;
    EXPECT_EQ(TextFence::withStableSnapshot(seen, process, [&] { ran = true; return 7; }), std::nullopt);
    EXPECT_FALSE(ran);
    // A delivery changes the snapshot too; a body without a value answers whether it ran.
    auto current = TextFence::snapshot(process);
    TextFence::recordHostDelivery(1, process);
    EXPECT_FALSE(TextFence::withStableSnapshot(current, process, [&] { ran = true; }));
    EXPECT_TRUE(TextFence::withStableSnapshot(TextFence::snapshot(process), process, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    // Another process's snapshot is not this one's.
    EXPECT_FALSE(TextFence::withStableSnapshot(TextFence::snapshot(process), freshProcessIdentifier(), [] {}));
}

TEST(HostTextMutationCaptureFence, ReconcilingResolvesEveryCaptureAndDropsWaitingResolutions) {
    int32_t typed = freshProcessIdentifier();
    int32_t resolvedPartly = freshProcessIdentifier();
    for (int i = 0; i < 3; ++i) TextFence::State::recordMutation(typed);
    for (int i = 0; i < 5; ++i) TextFence::State::recordMutation(resolvedPartly);
    TextFence::recordRuntimeResolution(1, resolvedPartly);
    TextFence::recordRuntimeResolution(3, resolvedPartly);  // waits
    TextFence::recordHostDelivery(2, typed);                // waits

    TextFence::reconcileAfterPipelineStop();
    EXPECT_EQ(TextFence::latestRuntimeResolutionGeneration(typed), 3u);
    EXPECT_EQ(TextFence::latestRuntimeResolutionGeneration(resolvedPartly), 5u);
    // Host delivery is untouched: 2 still waits for 1.
    EXPECT_FALSE(TextFence::latestHostDeliveryGeneration(typed));
    TextFence::recordHostDelivery(1, typed);
    EXPECT_EQ(TextFence::latestHostDeliveryGeneration(typed), 2u);
    // The dropped waiting 3 does not come back after the next resolution.
    TextFence::State::recordMutation(resolvedPartly);
    TextFence::recordRuntimeResolution(6, resolvedPartly);
    EXPECT_EQ(TextFence::latestRuntimeResolutionGeneration(resolvedPartly), 6u);
}

// MARK: Physical input

TEST(HostPhysicalInputCaptureFence, ACaptureIsSettledOnlyOnceItsDispositionIsDecided) {
    int32_t process = freshProcessIdentifier();
    auto captured = PhysicalFence::State::recordCapture(process);
    EXPECT_EQ(captured.processCapturedGeneration, 1u);
    EXPECT_EQ(captured.processDispositionGeneration, 0u);
    EXPECT_FALSE(captured.isSettled());
    EXPECT_EQ(PhysicalFence::snapshot(process), captured);
    EXPECT_FALSE(PhysicalFence::withStableSnapshot(captured, process, [] { return 1; }));

    PhysicalFence::State::recordDispositionResolved(process);
    auto settled = PhysicalFence::snapshot(process);
    EXPECT_EQ(settled.processDispositionGeneration, 1u);
    ASSERT_TRUE(settled.isSettled());
    EXPECT_EQ(PhysicalFence::withStableSnapshot(settled, process, [] { return 1; }), 1);

    PhysicalFence::State::recordCapture(process);
    EXPECT_FALSE(PhysicalFence::withStableSnapshot(settled, process, [] { return 1; }));
    PhysicalFence::State::recordDispositionResolved(process);
    // Settled again, but on newer generations than the snapshot saw.
    EXPECT_FALSE(PhysicalFence::withStableSnapshot(settled, process, [] { return 1; }));
}

// A capture still open anywhere keeps every snapshot unsettled.
TEST(HostPhysicalInputCaptureFence, AnOpenCaptureOfAnotherProcessUnsettlesTheSnapshot) {
    int32_t process = freshProcessIdentifier();
    PhysicalFence::State::recordCapture(freshProcessIdentifier());
    auto snapshot = PhysicalFence::snapshot(process);
    EXPECT_FALSE(snapshot.isSettled());
    EXPECT_FALSE(PhysicalFence::withStableSnapshot(snapshot, process, [] {}));
    PhysicalFence::State::recordDispositionResolved(std::nullopt);
    EXPECT_TRUE(PhysicalFence::withStableSnapshot(PhysicalFence::snapshot(process), process, [] {}));
}

TEST(HostPhysicalInputCaptureFence, DispositionsCatchUpWhateverWasCapturedSince) {
    int32_t process = freshProcessIdentifier();
    auto first = PhysicalFence::State::recordCapture(process);
    EXPECT_FALSE(PhysicalFence::dispositionHasResolved(first, process));
    PhysicalFence::State::recordCapture(process);  // a second capture, still open
    PhysicalFence::State::recordDispositionResolved(process);
    EXPECT_TRUE(PhysicalFence::dispositionHasResolved(first, process));
    EXPECT_FALSE(PhysicalFence::dispositionHasResolved(PhysicalFence::snapshot(process), process));
    PhysicalFence::State::recordDispositionResolved(process);
}

TEST(HostPhysicalInputCaptureFence, CapturesWithoutAProcessAdvanceOnlyTheGlobalCount) {
    for (std::optional<int32_t> none : {std::optional<int32_t>(), std::optional<int32_t>(0),
                                        std::optional<int32_t>(-3)}) {
        auto before = PhysicalFence::snapshot(0);
        auto snapshot = PhysicalFence::State::recordCapture(none);
        EXPECT_GT(snapshot.globalCapturedGeneration, before.globalCapturedGeneration);
        EXPECT_EQ(snapshot.processCapturedGeneration, 0u);
        PhysicalFence::State::recordDispositionResolved(none);
        EXPECT_EQ(PhysicalFence::snapshot(none.value_or(0)).processDispositionGeneration, 0u);
    }
}

// MARK: Focus boundaries

TEST(HostFocusBoundaryCaptureFence, RecordsPerProcessOnlyForAPositiveIdentifier) {
    int32_t process = freshProcessIdentifier();
    EXPECT_EQ(FocusFence::snapshot(process).processGeneration, 0u);
    auto first = FocusFence::recordBoundary(process);
    EXPECT_EQ(first.processGeneration, 1u);
    auto second = FocusFence::recordBoundary(process);
    EXPECT_EQ(second.processGeneration, 2u);
    EXPECT_GT(second.globalGeneration, first.globalGeneration);
    for (std::optional<int32_t> none : {std::optional<int32_t>(), std::optional<int32_t>(0),
                                        std::optional<int32_t>(-1)}) {
        auto global = FocusFence::recordBoundary(none);
        EXPECT_EQ(global.processGeneration, 0u);
        EXPECT_GT(global.globalGeneration, second.globalGeneration);
    }
    EXPECT_EQ(FocusFence::snapshot(process).processGeneration, 2u);
}

// MARK: Concurrency

// The tap thread and the replay path record at the same time: every generation is handed out
// exactly once and nothing is lost.
TEST(CaptureFenceConcurrency, GenerationsFromTwoThreadsAreUniqueAndContiguous) {
    constexpr uint64_t perThread = 2000;
    int32_t process = freshProcessIdentifier();
    std::vector<uint64_t> mutations[2];
    std::vector<uint64_t> boundaries[2];
    auto record = [&](int side) {
        for (uint64_t i = 0; i < perThread; ++i) {
            mutations[side].push_back(TextFence::State::recordMutation(process));
            boundaries[side].push_back(FocusFence::recordBoundary(process).processGeneration);
            PhysicalFence::State::recordCapture(process);
            PhysicalFence::State::recordDispositionResolved(process);
        }
    };
    std::thread other(record, 1);
    record(0);
    other.join();

    for (auto* lists : {mutations, boundaries}) {
        std::vector<uint64_t> all = lists[0];
        all.insert(all.end(), lists[1].begin(), lists[1].end());
        std::sort(all.begin(), all.end());
        for (uint64_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], i + 1);
        // Each thread sees its own generations increase.
        EXPECT_TRUE(std::is_sorted(lists[0].begin(), lists[0].end()));
        EXPECT_TRUE(std::is_sorted(lists[1].begin(), lists[1].end()));
    }
    auto physical = PhysicalFence::snapshot(process);
    EXPECT_EQ(physical.processCapturedGeneration, 2 * perThread);
    EXPECT_EQ(physical.processDispositionGeneration, 2 * perThread);
}

// Deliveries arrive from the tap thread and the replay path in any order; the contiguous value
// ends at the last generation either way.
TEST(CaptureFenceConcurrency, InterleavedDeliveriesEndContiguous) {
    constexpr uint64_t count = 4000;
    int32_t process = freshProcessIdentifier();
    std::thread evens([&] {
        for (uint64_t g = 2; g <= count; g += 2) TextFence::recordHostDelivery(g, process);
    });
    for (int64_t g = count - 1; g >= 1; g -= 2) TextFence::recordHostDelivery(static_cast<uint64_t>(g), process);
    evens.join();
    EXPECT_EQ(TextFence::latestHostDeliveryGeneration(process), count);
}

// MARK: Pointer button

class HostPointerButtonStateTest : public ::testing::Test {
protected:
    void TearDown() override { eventservices::SimulatedEventHost::shared().reset(); }
};

TEST_F(HostPointerButtonStateTest, ReadsThePrimaryButtonOfTheSession) {
    EXPECT_FALSE(HostPointerButtonState::isPrimaryButtonPressed());
    eventservices::SimulatedEventHost::shared().setMouseButtonDown(eventservices::MouseButton::right, true);
    EXPECT_FALSE(HostPointerButtonState::isPrimaryButtonPressed());
    eventservices::SimulatedEventHost::shared().setMouseButtonDown(eventservices::MouseButton::left, true);
    EXPECT_TRUE(HostPointerButtonState::isPrimaryButtonPressed());
}

}  // namespace
}  // namespace corvaline
