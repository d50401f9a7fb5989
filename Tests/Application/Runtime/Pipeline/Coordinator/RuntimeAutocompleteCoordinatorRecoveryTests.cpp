// The roads back to the full context: the contracts recovery of a surface-only read that found
// nothing, escalation after a surface-only apply, the viewport quiet period and the terminal
// recovery of a held display; and the pretyping validation that gates full applies.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Application/Runtime/Pipeline/Coordinator/CoordinatorTestSupport.h"

namespace corvaline::coordinator_testing {
namespace CORVALINE_FILE_LOCAL {

using Reason = RuntimeSurfaceProofRefreshReason;
using Decision = SurfaceOnlyFullContextEscalationDecision;
using namespace std::chrono_literals;

class RuntimeAutocompleteCoordinatorRecovery : public CoordinatorTest {
protected:
    const AutocompleteFullContextRecoveryObligation obligation{.id = 5, .surfaceID = surfaceID};
};

TEST_F(RuntimeAutocompleteCoordinatorRecovery, TheEscalationDecisionTable) {
    const SuggestionSurfaceState after = surface("Hello", 10);
    SuggestionSurfaceState uninjectable = after;
    uninjectable.canInject = false;
    SuggestionSurfaceState elsewhere = after;
    elsewhere.surfaceID = "notes:title";
    const struct {
        const char* reason;
        bool continues;
        bool allows;
        AutocompleteReadScope scope;
        std::optional<SuggestionSurfaceState> proof;
        std::optional<SuggestionSurfaceState> previous;
        Purpose purpose;
        bool generationAdvanced;
        Decision::Kind kind;
    } cases[] = {
        {"staleGenerationOrProcess", false, true, AutocompleteReadScope::fullContext, after, after, Purpose::acceptance(), false, Decision::Kind::skip},
        {"recursiveGuard", true, false, AutocompleteReadScope::fullContext, after, after, Purpose::acceptance(), false, Decision::Kind::skip},
        {"preferredScopeStillSurfaceOnly", true, true, AutocompleteReadScope::surfaceOnly, std::nullopt, after, Purpose::acceptance(), true, Decision::Kind::skip},
        {"missingCurrentSurfaceProof", true, true, AutocompleteReadScope::fullContext, std::nullopt, after, Purpose::textMutation(), false, Decision::Kind::request},
        {"currentProofSurfaceMismatch", true, true, AutocompleteReadScope::fullContext, elsewhere, after, Purpose::textMutation(), false, Decision::Kind::request},
        {"currentProofDraftMismatch", true, true, AutocompleteReadScope::fullContext, surface("Hello!", 10), after, Purpose::textMutation(), false, Decision::Kind::request},
        {"currentProofStaleRevision", true, true, AutocompleteReadScope::fullContext, surface("Hello", 9), after, Purpose::textMutation(), false, Decision::Kind::request},
        {"currentProofCannotProduceSuggestions", true, true, AutocompleteReadScope::fullContext, uninjectable, after, Purpose::textMutation(), false, Decision::Kind::request},
        {"preferredFullContextWithValidSurfaceProof", true, true, AutocompleteReadScope::fullContext, surface("Hello", 11), after, Purpose::acceptance(), false, Decision::Kind::request},
        {"preferredFullContextWithValidSurfaceProof", true, true, AutocompleteReadScope::fullContext, after, after, Purpose::textSettlement(false), false, Decision::Kind::request},
        {"preferredFullContextWithValidSurfaceProof", true, true, AutocompleteReadScope::fullContext, after, elsewhere, Purpose::textMutation(), false, Decision::Kind::request},
        {"preferredFullContextWithValidSurfaceProof", true, true, AutocompleteReadScope::fullContext, after, after, Purpose::textMutation(), true, Decision::Kind::request},
        {"validSurfaceOnlyReadKeepsStableContext", true, true, AutocompleteReadScope::fullContext, after, after, Purpose::textMutation(), false, Decision::Kind::skip},
        {"validSurfaceOnlyReadKeepsStableContext", true, true, AutocompleteReadScope::fullContext, after, after, Purpose::textSettlement(true), false, Decision::Kind::skip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        pipeline->scope = c.scope;
        pipeline->surfaceProof = c.proof;
        pipeline->readRequestGeneration = c.generationAdvanced ? 4 : 3;
        const bool continues = c.continues;
        const Decision decision = coordinator->surfaceOnlyFullContextEscalationDecision(
            after, c.previous, c.purpose, 3, c.allows, [continues] { return continues; });
        EXPECT_EQ(decision, (Decision{.kind = c.kind, .reason = c.reason}));
    }
}

TEST_F(RuntimeAutocompleteCoordinatorRecovery, AnEscalationIsOneFullReadAfterTheApplyOrWaitsBehindARunningOne) {
    proven(AutocompleteReadScope::fullContext);
    reprove(Reason::caretMoved);
    EXPECT_EQ(surfaceReads, 1);
    EXPECT_EQ(contractsReads, 1) << "a re-proof under a full-context preference escalates";
    EXPECT_EQ(completions, (std::vector<std::pair<int32_t, std::string>>{{process, "surfaceProofRefreshFullContextEscalation"}}));

    SCOPED_TRACE("merged into the running refresh of the process");
    holdContractsReads = true;
    schedule(Purpose::textMutation());
    run();
    auto context = SurfaceOnlyFullContextEscalationContext{.previous = surface(draft, 1),
                                                           .originalReason = "acceptance",
                                                           .originalPurpose = Purpose::acceptance(),
                                                           .fullContextRefreshReason = "acceptance",
                                                           .fullContextRefreshPurpose = Purpose::fullContextRecovery(),
                                                           .fullContextReadRequestGenerationBeforeApply = 0,
                                                           .allowsEscalation = true};
    tasks.push_back(Task<void>::start([this, context] {
        return coordinator->requestSurfaceOnlyFullContextEscalationIfNeeded(surface(draft, 1), context, process, std::nullopt,
                                                                            [] { return true; });
    }));
    run();
    ASSERT_TRUE(coordinator->pendingRefresh()->deferredRefresh);
    EXPECT_EQ(coordinator->pendingRefresh()->deferredRefresh->reason, "acceptance");
    EXPECT_EQ(coordinator->pendingRefresh()->deferredRefresh->purpose, Purpose::fullContextRecovery());
    releaseContractsRead();
    run();
    EXPECT_EQ(contractsReads, 3) << "the running read, then the escalation after it";
}

TEST_F(RuntimeAutocompleteCoordinatorRecovery, ScrollingPostponesTheObligationsReadUntilTheViewHasBeenStillFor180Milliseconds) {
    proven(AutocompleteReadScope::fullContext);
    pipeline->obligation = obligation;
    for (int scroll = 0; scroll < 4; ++scroll) {
        reprove(Reason::viewportChanged);
        ASSERT_TRUE(coordinator->pendingViewportFullContextRecovery());
        executor.advance(100ms);
        EXPECT_EQ(contractsReads, 0) << "scroll " << scroll;
    }
    EXPECT_EQ(surfaceReads, 4);
    executor.advance(79ms);
    EXPECT_EQ(contractsReads, 0);
    executor.advance(1ms);
    EXPECT_EQ(contractsReads, 1);
    ASSERT_EQ(pipeline->updates.size(), 1u);
    settle();
    EXPECT_EQ(contractsReads, 1) << "the earlier quiet periods were cancelled";
    EXPECT_FALSE(coordinator->pendingViewportFullContextRecovery());

    SCOPED_TRACE("an obligation settled during the quiet period reads nothing");
    reprove(Reason::viewportChanged);
    ASSERT_TRUE(coordinator->pendingViewportFullContextRecovery());
    pipeline->obligation.reset();
    settle();
    EXPECT_EQ(contractsReads, 1);

    SCOPED_TRACE("any other re-proof cancels it");
    pipeline->obligation = obligation;
    reprove(Reason::viewportChanged);
    pipeline->defersSurfaceProofRefresh = true;
    reprove(Reason::caretMoved);
    EXPECT_FALSE(coordinator->pendingViewportFullContextRecovery());
}

TEST_F(RuntimeAutocompleteCoordinatorRecovery, AHeldDisplayReadsTheOpenObligationAtOnce) {
    proven();
    pipeline->obligation = obligation;
    pipeline->textDecisions = {command(Action::holdCurrent)};
    reprove(Reason::caretMoved);
    EXPECT_TRUE(pipeline->refreshes.empty());
    EXPECT_EQ(contractsReads, 1);
    EXPECT_EQ(completions,
              (std::vector<std::pair<int32_t, std::string>>{{process, "terminalSurfaceReadHoldCurrentFullContextRecovery"}}));

    SCOPED_TRACE("an obligation for another surface is left alone");
    pipeline->obligation = AutocompleteFullContextRecoveryObligation{.id = 6, .surfaceID = "notes:title"};
    pipeline->textDecisions = {command(Action::holdCurrent)};
    reprove(Reason::caretMoved);
    settle();
    EXPECT_EQ(contractsReads, 1);
}

TEST_F(RuntimeAutocompleteCoordinatorRecovery, ASurfaceOnlyReadThatFindsNothingRecoversOnceWithTheContracts) {
    const struct {
        const char* what;
        std::string draft;
        bool interaction;
    } cases[] = {
        {"the same draft", "Hello", false},
        {"a changed draft", "Hello there", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        coordinator->cancelPendingRefresh();
        proven();
        draft = c.draft;
        pipeline->updates.clear();
        contractsReads = surfaceReads = 0;
        surfaceScript = {std::nullopt};
        schedule(Purpose::textMutation());
        settle();
        EXPECT_EQ(surfaceReads, 1);
        EXPECT_EQ(contractsReads, 1);
        ASSERT_EQ(pipeline->updates.size(), 1u);
        EXPECT_EQ(pipeline->updates[0].interaction.has_value(), c.interaction);
        draft = "Hello";
    }

    SCOPED_TRACE("no contracts either: the pipeline decides about the missing surface");
    pipeline->calls.clear();
    surfaceScript = {std::nullopt};
    contractsScript = {Coordinator::ContractsReadResult::unavailable(false, "noField")};
    schedule(Purpose::textMutation());
    settle();
    EXPECT_EQ(pipeline->calls, (std::vector<std::string>{"surfaceReadMissingDecision"}));

    SCOPED_TRACE("a commit typing overtook waits for that typing");
    pipeline->updates.clear();
    surfaceScript = {std::nullopt};
    pipeline->updateResults = {RuntimeAutocompletePipelineMutationResult::staleHostTextMutationFence};
    typeSettledKey();
    schedule(Purpose::textMutation());
    run();
    ASSERT_TRUE(coordinator->pendingRefresh());
    ASSERT_TRUE(coordinator->pendingRefresh()->hostTextMutationReadRetryState);
    EXPECT_EQ(coordinator->pendingRefresh()->hostTextMutationReadRetryState->capturedGeneration,
              HostTextMutationCaptureFence::latestGeneration(process));
}

TEST_F(RuntimeAutocompleteCoordinatorRecovery, APretypingValidationGatesFullAppliesForItsProcessOnly) {
    bool valid = false;
    auto pretyping = [&](int32_t pid) {
        auto result = std::make_shared<std::optional<bool>>();
        tasks.push_back(Task<void>::start([this, pid, result, &valid]() -> Async<void> {
            *result = co_await coordinator->refreshPretypingWritingContext(
                pid, "pretypingBoundary", [&valid] { return valid; }, [] { return true; });
        }));
        run();
        return *result;
    };

    SCOPED_TRACE("not the active process: nothing installed");
    EXPECT_EQ(pretyping(process + 1), false);
    EXPECT_FALSE(coordinator->pretypingWritingContextValidationProcess());
    EXPECT_EQ(contractsReads, 0);

    SCOPED_TRACE("a failing validation blocks its own refresh and later ones");
    EXPECT_EQ(pretyping(process), false);
    EXPECT_EQ(contractsReads, 1);
    EXPECT_TRUE(pipeline->updates.empty());
    schedule(Purpose::textMutation());
    settle();
    EXPECT_EQ(contractsReads, 2);
    EXPECT_TRUE(pipeline->updates.empty());

    SCOPED_TRACE("another process is never blocked");
    const int32_t other = process;
    process = freshProcess();
    active = process;
    schedule(Purpose::textMutation());
    settle();
    EXPECT_EQ(pipeline->updates.size(), 1u);

    SCOPED_TRACE("clearing for another process leaves it; clearing for its own lifts it");
    active = other;
    coordinator->clearPretypingWritingContextValidation(process);
    EXPECT_EQ(coordinator->pretypingWritingContextValidationProcess(), other);
    process = other;
    schedule(Purpose::textMutation());
    settle();
    EXPECT_EQ(pipeline->updates.size(), 1u);
    coordinator->clearPretypingWritingContextValidation(other);
    EXPECT_FALSE(coordinator->pretypingWritingContextValidationProcess());
    schedule(Purpose::textMutation());
    settle();
    EXPECT_EQ(pipeline->updates.size(), 2u);

    SCOPED_TRACE("a passing validation lets the refresh apply");
    valid = true;
    EXPECT_EQ(pretyping(process), true);
    EXPECT_EQ(pipeline->updates.size(), 3u);
}

}  // namespace
}  // namespace corvaline::coordinator_testing
