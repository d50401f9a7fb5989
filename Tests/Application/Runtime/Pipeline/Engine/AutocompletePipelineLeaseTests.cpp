// The writing projection lease end to end: a fenced full update anchors, refreshes re-anchor
// without renewing the lease, projected idle keystrokes become writing contracts, and the lease's
// end with work on it asks the runtime for one revalidation and refuses Tab acceptance until then.

#include <chrono>

#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "Tests/Application/Runtime/Pipeline/PipelineTestSupport.h"

namespace corvaline::pipeline_testing {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;
using Access = AutocompletePipelineTestAccess;
using Policy = StableWritingProjectionRefreshPolicy;

class AutocompletePipelineLeaseTest : public LeasedPipelineTest {};

TEST_F(AutocompletePipelineLeaseTest, TheLeaseEndsOnceWithAShownSuggestionAndAFullUpdateRestoresAcceptance) {
    showHello();
    const uint64_t establishedAt = *Access::anchorEstablishedAt(*pipeline);
    const uint64_t generation = Access::leaseGeneration(*pipeline);
    EXPECT_EQ(pipeline->preferredReadScope(), AutocompleteReadScope::surfaceOnly);
    const SuggestionAcceptanceToken token = coordinator->currentDisplayPlan()->nextAcceptanceToken();
    EXPECT_TRUE(pipeline->canAcceptNext(readySurface("Hello"), token));

    // A refresh at 3 s re-anchors: same establishment time, the running timer is kept.
    testExecutor->advance(3s);
    EXPECT_EQ(refreshNow(readySurface("Hello", 2), Policy::useIfProven, fence()), RuntimeAutocompletePipelineMutationResult::committed);
    ASSERT_TRUE(Access::hasAnchor(*pipeline));
    EXPECT_EQ(Access::anchorEstablishedAt(*pipeline), establishedAt);
    EXPECT_EQ(Access::leaseGeneration(*pipeline), generation);

    // A Tab holds the start lease as the lease runs out.
    auto gateToken = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    std::shared_ptr<StartWait> waiting = startWaiting(gateToken);
    run();
    ASSERT_TRUE(waiting->finished && waiting->guard);
    EXPECT_TRUE(requirements.empty());

    testExecutor->advance(2s - 1ns);
    EXPECT_TRUE(requirements.empty());
    testExecutor->advance(1ns);
    ASSERT_EQ(requirements.size(), 1u);
    EXPECT_EQ(requirements[0].surfaceID, kSurface);
    EXPECT_EQ(requirements[0].generation, generation);
    EXPECT_TRUE(gateToken->isInvalidated());
    EXPECT_FALSE(Access::heldStartLease(*pipeline));
    EXPECT_TRUE(pipeline->writingProjectionLeaseRevalidationIsRequired(requirements[0]));
    EXPECT_FALSE(pipeline->writingProjectionLeaseAllowsAcceptance(kSurface));
    EXPECT_EQ(pipeline->preferredReadScope(), AutocompleteReadScope::fullContext);

    // The revoked lease no longer opens a transaction; a Tab now is refused and types nothing.
    const AutocompleteAcceptanceResult refused = acceptNow(readySurface("Hello", 2), token);
    ASSERT_TRUE(refused.rejection());
    EXPECT_EQ(refused.rejection()->reason(), "surroundingContextRevalidationLeaseExpired");
    EXPECT_FALSE(refused.rejection()->retainedVisibleAcceptance());
    EXPECT_TRUE(output->typed.empty());
    EXPECT_EQ(requirements.size(), 1u);
    waiting->guard.reset();

    // The revalidating full update re-anchors and clears the requirement.
    EXPECT_EQ(updateNow(readySurface("Hello", 3), fence()), RuntimeAutocompletePipelineMutationResult::committed);
    EXPECT_TRUE(pipeline->writingProjectionLeaseAllowsAcceptance(kSurface));
    EXPECT_FALSE(pipeline->writingProjectionLeaseRevalidationIsRequired(requirements[0]));
    EXPECT_EQ(requirements.size(), 1u);
}

TEST_F(AutocompletePipelineLeaseTest, TheSameExpiryWithNoWorkProducesNothing) {
    idleHello();
    testExecutor->advance(5s);
    EXPECT_TRUE(requirements.empty());
    // Asking about acceptance on the stale anchor retains nothing either.
    EXPECT_FALSE(pipeline->writingProjectionLeaseAllowsAcceptance(kSurface));
    EXPECT_FALSE(pipeline->writingProjectionLeaseRevalidationIsRequired(
        {.generation = Access::leaseGeneration(*pipeline), .surfaceID = kSurface}));
    // The stale anchor still stands: the next read is a full one.
    EXPECT_TRUE(Access::hasAnchor(*pipeline));
    EXPECT_EQ(pipeline->preferredReadScope(), AutocompleteReadScope::fullContext);
}

TEST_F(AutocompletePipelineLeaseTest, AFullUpdateAnchorsOnlyUnderASettledFenceAndAnExactDraft) {
    makeWithHandler();
    EXPECT_EQ(updateNow(readySurface("Hello")), RuntimeAutocompletePipelineMutationResult::committed);
    EXPECT_FALSE(Access::hasAnchor(*pipeline));

    // One byte apart between the contract and the live draft.
    const SuggestionSurfaceState surface = readySurface("Hello ", 2);
    WritingAutocompleteContract writing = writingContract(readySurface("Hello", 2));
    auto task = Task<RuntimeAutocompletePipelineMutationResult>::start(
        [target = pipeline, writing, surface, commitFence = fence()]() -> Async<RuntimeAutocompletePipelineMutationResult> {
            co_return co_await target->update(writing, surface, std::nullopt, commitFence, [] { return true; });
        });
    run();
    EXPECT_FALSE(Access::hasAnchor(*pipeline));

    // Captured but not yet delivered: unsettled.
    (void)HostTextMutationCaptureFence::State::recordMutation(process);
    EXPECT_EQ(updateNow(readySurface("Hello", 3), fence()), RuntimeAutocompletePipelineMutationResult::committed);
    EXPECT_FALSE(Access::hasAnchor(*pipeline));
}

TEST_F(AutocompletePipelineLeaseTest, AProjectedIdleKeystrokeBecomesAWritingContractThroughTheAnchor) {
    idleHello();
    const SuggestionSurfaceState before = readySurface("Hello");
    const SuggestionInteraction keystroke = typed(before, " w");

    // What the recovery adds to the session's update.
    AutocompleteSession probe = pipeline->session();
    const AutocompleteSessionUpdate idle = probe.handle(keystroke, before);
    ASSERT_EQ(idle.routingOutcome, AutocompleteSessionRoutingOutcome::projectedIdleKeystroke);

    const std::optional<SuggestionSurfaceState> committed = interactNow(keystroke, before);
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed->draft, "Hello w");
    // The recovered contract asked the model about the typed text without a context read.
    ASSERT_EQ(model->runs.size(), 2u);
    EXPECT_EQ(model->runs[1]->request.prompt, "Notes:\nHello w");
    EXPECT_EQ(pipeline->preferredReadScope(), AutocompleteReadScope::surfaceOnly);
    EXPECT_TRUE(Access::hasAnchor(*pipeline));
}

TEST_F(AutocompletePipelineLeaseTest, TheRecoveredUpdateCarriesItsDecisionWithTheProjectionMode) {
    idleHello();
    const SuggestionSurfaceState before = readySurface("Hello");
    AutocompleteSession probe = pipeline->session();
    const AutocompleteSessionUpdate idle = probe.handle(typed(before, " w"), before);
    const std::optional<AutocompleteSessionUpdate> recovered = Access::recoverProjectedIdleKeystroke(*pipeline, idle, before);
    ASSERT_TRUE(recovered);
    ASSERT_FALSE(recovered->decisions.empty());
    EXPECT_EQ(recovered->decisions.back().name(), "writing.projectedIdleKeystrokeRecovered");
    ASSERT_TRUE(recovered->modelRequest);
    EXPECT_EQ(recovered->modelRequest->prompt, "Notes:\nHello w");
    const auto projected = Access::projectedWritingContract(writingContract(before), before, *idle.surfaceProof);
    ASSERT_TRUE(projected);
    EXPECT_EQ(Access::projectionModeFields(projected->mode),
              (AutocompleteSessionDecision::Fields{{"projectionMode", "exactSurfaceDraft"}}));
}

TEST_F(AutocompletePipelineLeaseTest, AnUnrecoverableIdleKeystrokeDropsTheAnchorAndAsksForAFullRead) {
    idleHello();
    // Past the lease the anchor is no longer usable.
    testExecutor->advance(5s);
    const SuggestionSurfaceState before = readySurface("Hello");
    const std::optional<SuggestionSurfaceState> committed = interactNow(typed(before, " w"), before);
    ASSERT_TRUE(committed);
    EXPECT_FALSE(Access::hasAnchor(*pipeline));
    EXPECT_EQ(model->runs.size(), 1u);
    EXPECT_EQ(pipeline->preferredReadScope(), AutocompleteReadScope::fullContext);
}

// ---------------------------------------------------------------------------------------------------
// Refresh decisions.

TEST_F(AutocompletePipelineLeaseTest, AnOlderRevisionIsANoOpAndAMovedFenceNeverReachesTheSession) {
    showHello();
    EXPECT_EQ(refreshNow(readySurface("Hello", 3), Policy::useIfProven, fence()), RuntimeAutocompletePipelineMutationResult::committed);
    const AutocompleteSession before = pipeline->session();
    EXPECT_EQ(refreshNow(readySurface("Hello", 2), Policy::invalidate, fence()), RuntimeAutocompletePipelineMutationResult::committed);
    EXPECT_TRUE(Access::hasAnchor(*pipeline));
    EXPECT_EQ(pipeline->session().state, before.state);

    const RuntimeHostTextMutationCommitFence read = fence();
    (void)HostTextMutationCaptureFence::State::recordMutation(process);
    EXPECT_EQ(refreshNow(readySurface("Hello", 4), Policy::invalidate, read),
              RuntimeAutocompletePipelineMutationResult::staleHostTextMutationFence);
    EXPECT_EQ(pipeline->session().state, before.state);
    EXPECT_TRUE(Access::hasAnchor(*pipeline));
    EXPECT_EQ(pipeline->currentSurfaceProof()->revisionId, 3u);
}

TEST_F(AutocompletePipelineLeaseTest, InvalidatingAndExpiredRefreshesDemandAFullContextRead) {
    showHello();
    std::optional<AutocompleteSessionUpdate> invalidated =
        Access::prepareSurfaceRefreshCommit(*pipeline, readySurface("Hello", 2), Policy::invalidate, fence());
    ASSERT_TRUE(invalidated);
    EXPECT_EQ(invalidated->decisions.back().name(), "writing.stableProjectionInvalidated");
    EXPECT_EQ(invalidated->requiredReadScope, AutocompleteReadScope::fullContext);
    EXPECT_FALSE(Access::hasAnchor(*pipeline));
    EXPECT_EQ(Access::stableProjectionInvalidatedFields(Policy::invalidate),
              (AutocompleteSessionDecision::Fields{{"reason", "invalidate"}}));

    EXPECT_EQ(updateNow(readySurface("Hello", 3), fence()), RuntimeAutocompletePipelineMutationResult::committed);
    ASSERT_TRUE(Access::hasAnchor(*pipeline));
    testExecutor->advance(5s);
    std::optional<AutocompleteSessionUpdate> expired =
        Access::prepareSurfaceRefreshCommit(*pipeline, readySurface("Hello", 3), Policy::useIfProven, fence());
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->decisions.back().name(), "writing.stableProjectionExpired");
    EXPECT_EQ(expired->requiredReadScope, AutocompleteReadScope::fullContext);
    EXPECT_FALSE(Access::hasAnchor(*pipeline));
    EXPECT_EQ(Access::stableProjectionExpiredFields(AutocompletePipeline::defaultStableWritingProjectionMaximumAgeNanoseconds),
              (AutocompleteSessionDecision::Fields{{"reason", "surroundingContextRevalidationLeaseExpired"},
                                                   {"maximumAgeMs", "5000.0"}}));
    EXPECT_EQ(Access::stableProjectionExpiredFields(1'500'500'000)["maximumAgeMs"], "1500.5");
}

TEST_F(AutocompletePipelineLeaseTest, AFrameBackedRefreshSuspendsTheAnchorAndObligesARecovery) {
    makeWithHandler();
    const SuggestionSurfaceState surface = readySurface("Hello");
    WritingAutocompleteContract framed({.surfaceID = kSurface,
                                        .revisionId = 1,
                                        .promptPrefix = kPromptPrefix,
                                        .promptContextFrameID = std::string("frame-7"),
                                        .promptProjectionConstraints = WritingPromptProjectionConstraints::unrestricted,
                                        .promptUserDraft = "Hello",
                                        .userDraft = "Hello"});
    auto task = Task<RuntimeAutocompletePipelineMutationResult>::start(
        [target = pipeline, framed, surface, commitFence = fence()]() -> Async<RuntimeAutocompletePipelineMutationResult> {
            co_return co_await target->update(framed, surface, std::nullopt, commitFence, [] { return true; });
        });
    run();
    ASSERT_TRUE(Access::hasAnchor(*pipeline));
    const std::optional<AutocompleteSessionUpdate> suspended =
        Access::prepareSurfaceRefreshCommit(*pipeline, readySurface("Hello", 2), Policy::suspendIfFrameBacked, fence());
    ASSERT_TRUE(suspended);
    EXPECT_TRUE(Access::anchorIsSuspended(*pipeline));
    ASSERT_TRUE(pipeline->fullContextRecoveryObligation());
    EXPECT_EQ(pipeline->fullContextRecoveryObligation()->surfaceID, kSurface);
    for (const AutocompleteSessionDecision& decision : suspended->decisions) {
        EXPECT_NE(decision.name(), "writing.stableProjectionInvalidated");
    }
    // Without a fence the suspended anchor cannot be validated: it is dropped.
    const std::optional<AutocompleteSessionUpdate> unfenced =
        Access::prepareSurfaceRefreshCommit(*pipeline, readySurface("Hello", 3), Policy::suspendIfFrameBacked, std::nullopt);
    ASSERT_TRUE(unfenced);
    EXPECT_EQ(unfenced->decisions.back().name(), "writing.stableProjectionInvalidated");
    EXPECT_FALSE(Access::hasAnchor(*pipeline));
}

// ---------------------------------------------------------------------------------------------------
// Settlement decisions.

TEST_F(AutocompletePipelineLeaseTest, AGuardThatTurnsFalseAfterTheSessionAnsweredAppliesNothing) {
    showHello();
    const std::optional<SuggestionDisplayPlan> shown = coordinator->currentDisplayPlan();
    // A read that found no field gives the surface up; the guard refuses on its third question,
    // just before applying the session's clear.
    auto asked = std::make_shared<int>(0);
    auto decision = Task<AutocompleteSurfaceRefreshCommand>::start([target = pipeline, asked]() -> Async<AutocompleteSurfaceRefreshCommand> {
        AutocompletePipeline::ShouldApply guard = [asked] { return ++*asked < 3; };
        co_return co_await target->surfaceReadMissingDecision(std::string(kSurface), "test", guard);
    });
    run();
    ASSERT_TRUE(decision.isFinished());
    EXPECT_EQ(decision.result().action, AutocompleteSurfaceRefreshAction::surfaceProofUnavailable);
    EXPECT_EQ(*asked, 3);
    // The session gave the surface up, yet its clear was not applied: the suggestion stays shown.
    EXPECT_EQ(coordinator->currentDisplayPlan(), shown);
    EXPECT_FALSE(pipeline->session().hasVisibleRenderedDisplay());
}

TEST_F(AutocompletePipelineLeaseTest, AFencedDecisionWhoseFenceMovedAnswersNothing) {
    showHello();
    const AutocompleteSession before = pipeline->session();
    const RuntimeHostTextMutationCommitFence read = fence();
    (void)HostTextMutationCaptureFence::State::recordMutation(process);
    auto decision = Task<std::optional<AutocompleteSurfaceRefreshCommand>>::start(
        [target = pipeline, read]() -> Async<std::optional<AutocompleteSurfaceRefreshCommand>> {
            co_return co_await target->surfaceReadMissingDecision(std::string(kSurface), "test", read, [] { return true; });
        });
    auto unavailable = Task<RuntimeAutocompletePipelineMutationResult>::start(
        [target = pipeline, read]() -> Async<RuntimeAutocompletePipelineMutationResult> {
            co_return co_await target->handleProductWritingContractUnavailable(std::string(kSurface), "test", read,
                                                                               [] { return true; });
        });
    run();
    ASSERT_TRUE(decision.isFinished() && unavailable.isFinished());
    EXPECT_FALSE(decision.result());
    EXPECT_EQ(unavailable.result(), RuntimeAutocompletePipelineMutationResult::staleHostTextMutationFence);
    EXPECT_EQ(pipeline->session().state, before.state);
    EXPECT_TRUE(coordinator->currentDisplayPlan());
}

}  // namespace
}  // namespace corvaline::pipeline_testing
