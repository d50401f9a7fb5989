#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacPlacementRecoveryCoordinator.h"

#include "Tests/Apps/OpenAIDesktop/Codex/CodexSurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Coordinator = CodexNativeMacPlacementRecoveryCoordinator;

SuggestionSurfaceState surface(std::string surfaceID, std::string draft, bool placed) {
    std::optional<SuggestionPlacement> placement;
    if (placed) {
        placement = SuggestionPlacement{.composeFrame = {100, 100, 400, 40},
                                        .caretRect = {180, 110, 0, 20},
                                        .remainingInlineWidth = 320,
                                        .lineHeight = 20,
                                        .fontName = "Helvetica",
                                        .fontSize = 14};
    }
    return SuggestionSurfaceState{.surfaceID = std::move(surfaceID),
                                  .revisionId = 1,
                                  .surroundingContextObservationRevision = std::nullopt,
                                  .draft = std::move(draft),
                                  .placementReadiness = SuggestionPlacementReadiness::forPlacement(placement),
                                  .canInject = true,
                                  .proofKind = SuggestionSurfaceProofKind::live,
                                  .projectionBaseDraft = std::nullopt};
}

SuggestionSurfaceState miss(std::string surfaceID = "codex:task-composer:1", std::string draft = "Add") {
    return surface(std::move(surfaceID), std::move(draft), false);
}
SuggestionSurfaceState placed(std::string surfaceID = "codex:task-composer:1") {
    return surface(std::move(surfaceID), "Add", true);
}

class CodexPlacementRecoveryTest : public CodexSurfaceTest {
protected:
    void SetUp() override { loadTaskComposer(); }

    // One surface read through the coordinator: every read answers `standing` unless the test
    // queued the next answers.
    std::optional<SuggestionSurfaceState> read(std::optional<AXUIElement> through = std::nullopt) {
        const auto next = [this]() -> std::optional<SuggestionSurfaceState> {
            ++reads;
            if (queued.empty()) return standing;
            auto answer = queued.front();
            queued.pop_front();
            return answer;
        };
        const auto identity = [](const SuggestionSurfaceState& state) -> const SuggestionSurfaceState& {
            return state;
        };
        return coordinator.recoverIfNeeded(through ? through : std::optional<AXUIElement>(root()), 1, next, identity);
    }
    // `count` reads; how many of them refreshed the bridge.
    int readTimes(int count) {
        int refreshes = 0;
        for (int index = 0; index < count; ++index) {
            const auto before = bridgeSets();
            read();
            refreshes += bridgeSets() > before;
        }
        return refreshes;
    }
    size_t bridgeSets() const {
        size_t sets = 0;
        for (const auto& request : host->requests()) {
            sets += request.kind == ax::SimulatedRequestKind::setValue && request.attribute == "AXManualAccessibility";
        }
        return sets;
    }

    Coordinator coordinator;
    std::optional<SuggestionSurfaceState> standing = miss();
    std::deque<std::optional<SuggestionSurfaceState>> queued;
    int reads = 0;
};

TEST_F(CodexPlacementRecoveryTest, RereadsAtEveryTwentyFourthMissAndRecoversWithAPlacement) {
    EXPECT_EQ(readTimes(23), 0);
    EXPECT_EQ(reads, 23);
    EXPECT_EQ(coordinator.consecutivePlacementMisses(), 23);

    queued = {miss(), placed()};
    const auto recovered = read();
    EXPECT_EQ(reads, 25);
    EXPECT_EQ(recovered, placed());
    EXPECT_EQ(coordinator.consecutivePlacementMisses(), 0);
    EXPECT_EQ(coordinator.recoveryAttempts(), 0);

    // Counting starts afresh: the next request again comes at the 24th miss.
    reads = 0;
    readTimes(24);
    EXPECT_EQ(reads, 25);
    EXPECT_EQ(coordinator.recoveryAttempts(), 1);
    EXPECT_EQ(coordinator.unresolvedRecoveryAttempts(), 1);
}

TEST_F(CodexPlacementRecoveryTest, ForcesTheBridgeOnEveryThirdAttempt) {
    // Misses 24 and 48 re-read only; 72 (attempt 3) refreshes the bridge and reads a third time.
    EXPECT_EQ(readTimes(71), 0);
    EXPECT_EQ(reads, 71 + 2);
    EXPECT_EQ(readTimes(1), 1);
    EXPECT_EQ(reads, 72 + 2 + 2);
    EXPECT_EQ(coordinator.recoveryAttempts(), 3);
    EXPECT_EQ(coordinator.unresolvedRecoveryAttempts(), 3);
    EXPECT_EQ(readTimes(71), 0);
    EXPECT_EQ(readTimes(1), 1);  // the 144th, attempt 6
    EXPECT_EQ(coordinator.recoveryAttempts(), 6);

    // The refresh's own read wins when it has a placement.
    for (int index = 0; index < 71; ++index) read();
    queued = {miss(), miss(), placed()};
    EXPECT_EQ(read(), placed());
    EXPECT_EQ(coordinator.consecutivePlacementMisses(), 0);
}

TEST_F(CodexPlacementRecoveryTest, CountsOnlyRecoverableMissesOfOneSurface) {
    // Two surfaces in turn never reach a recovery.
    for (int index = 0; index < 100; ++index) {
        standing = miss(index % 2 == 0 ? "codex:task-composer:1" : "codex:task-composer:2");
        read();
    }
    EXPECT_EQ(reads, 100);
    EXPECT_EQ(coordinator.consecutivePlacementMisses(), 1);

    // A two-unit draft is never a miss and clears the count; three units are counted.
    standing = miss();
    readTimes(10);
    standing = miss("codex:task-composer:1", "Ad");
    read();
    EXPECT_EQ(coordinator.consecutivePlacementMisses(), 0);
    standing = miss("codex:task-composer:1",
                    "\xF0\x9F\x91\x8D"
                    "a");  // a surrogate pair and a letter
    read();
    EXPECT_EQ(coordinator.consecutivePlacementMisses(), 1);

    // A placement, or a surface that cannot inject, between misses restarts the count.
    standing = miss();
    readTimes(5);
    standing = placed();
    read();
    EXPECT_EQ(coordinator.consecutivePlacementMisses(), 0);
    standing = miss();
    readTimes(5);
    auto projected = miss();
    projected.proofKind = SuggestionSurfaceProofKind::projected;
    standing = projected;
    read();
    EXPECT_EQ(coordinator.consecutivePlacementMisses(), 0);

    // A read of nothing clears it too.
    standing = miss();
    readTimes(5);
    standing = std::nullopt;
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(coordinator.consecutivePlacementMisses(), 0);
}

TEST_F(CodexPlacementRecoveryTest, HandsBackTheFreshestReadThatExists) {
    // No bridge due and the re-read gives nothing: the first read, unresolved.
    readTimes(23);
    auto first = miss();
    first.revisionId = 24;
    queued = {first, std::nullopt};
    EXPECT_EQ(read(), first);
    EXPECT_EQ(coordinator.unresolvedRecoveryAttempts(), 1);
    EXPECT_EQ(coordinator.consecutivePlacementMisses(), 24);

    // The bridge is due and its read gives nothing: the direct re-read.
    readTimes(47);  // misses 25 to 71, attempt 2 at 48
    auto retried = miss();
    retried.revisionId = 99;
    queued = {miss(), retried, std::nullopt};
    EXPECT_EQ(read(), retried);
    EXPECT_EQ(coordinator.recoveryAttempts(), 3);
    EXPECT_EQ(coordinator.unresolvedRecoveryAttempts(), 3);
}

TEST_F(CodexPlacementRecoveryTest, LeavesARootWithoutARealProcessAlone) {
    readTimes(5);
    for (int index = 0; index < 30; ++index) read(AXUIElement::application(0));
    EXPECT_EQ(reads, 35);
    EXPECT_EQ(coordinator.consecutivePlacementMisses(), 5);
    host->terminate(processIdentifier);  // its process can no longer be read
    for (int index = 0; index < 30; ++index) read();
    EXPECT_EQ(reads, 65);
    EXPECT_EQ(coordinator.consecutivePlacementMisses(), 5);
}

}  // namespace
}  // namespace corvaline::testing
