// Projection of writing contracts, the acceptance-start gate and Tab acceptance through the real
// session and hand-off, typed by the scripted output executor.

#include <chrono>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "Tests/Application/Runtime/Pipeline/PipelineTestSupport.h"

namespace corvaline::pipeline_testing {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;
using Access = AutocompletePipelineTestAccess;

// ---------------------------------------------------------------------------------------------------
// Projection.

WritingAutocompleteContract anchored(const std::string& draft,
                                     WritingPromptProjectionConstraints constraints = WritingPromptProjectionConstraints::unrestricted,
                                     std::optional<uint64_t> observation = std::nullopt) {
    return WritingAutocompleteContract({.surfaceID = kSurface,
                                        .revisionId = 1,
                                        .surroundingContextObservationRevision = observation,
                                        .promptPrefix = kPromptPrefix,
                                        .promptProjectionConstraints = constraints,
                                        .promptUserDraft = draft,
                                        .userDraft = draft});
}

SuggestionSurfaceState projectedSurface(const std::string& draft, const std::string& base, uint64_t revisionId) {
    SuggestionSurfaceState surface = readySurface(draft, revisionId);
    surface.proofKind = SuggestionSurfaceProofKind::projected;
    surface.projectionBaseDraft = base;
    return surface;
}

TEST(AutocompletePipelineProjectionTest, ProjectsTheAnchoredContractOntoTheNewDraft) {
    struct Case {
        const char* name;
        WritingAutocompleteContract writing;
        SuggestionSurfaceState previous;
        SuggestionSurfaceState next;
        std::optional<std::string> promptUserDraft;  // absent: no projection
        std::string mode;
    };
    const auto tailWindow = WritingPromptProjectionConstraints{.tailWindowPolicy = WritingPromptTailWindowPolicy(4, 0)};
    const std::vector<Case> cases = {
        {"typed onto the anchored draft", anchored("Hello"), readySurface("Hello"), readySurface("Hello w", 2), "Hello w",
         "exactSurfaceDraft"},
        {"typed onto an extended draft", anchored("Hello"), readySurface("Hello wo", 2), readySurface("Hello wor", 3),
         "Hello wor", "extendedSurfaceDraft"},
        {"a deleted trailing space", anchored("Hello "), readySurface("Hello "), readySurface("Hello", 2), "Hello",
         "shortenedSurfaceDraft"},
        {"a deleted letter", anchored("Hello"), readySurface("Hello"), readySurface("Hell", 2), std::nullopt, ""},
        {"a deleted tab", anchored("Hello\t"), readySurface("Hello\t"), readySurface("Hello", 2), std::nullopt, ""},
        {"a deleted line break", anchored("Hello\n"), readySurface("Hello\n"), readySurface("Hello", 2), std::nullopt, ""},
        {"spaces collapsed by the app", anchored("Hello "), projectedSurface("Hello  there", "Hello ", 2),
         readySurface("Hello there", 3), "Hello there", "projectionBoundaryWhitespaceReconciled"},
        {"the tail window advances", anchored("one two", tailWindow), readySurface("one two"),
         readySurface("one two three four", 2), "two three four", "exactSurfaceDraft+promptTailWindowAdvanced"},
        {"an older revision", anchored("Hello"), readySurface("Hello", 2), readySurface("Hello w", 1), std::nullopt, ""},
        {"another observation revision", anchored("Hello", WritingPromptProjectionConstraints::unrestricted, 4),
         [] {
             SuggestionSurfaceState surface = readySurface("Hello");
             surface.surroundingContextObservationRevision = 5;
             return surface;
         }(),
         readySurface("Hello w", 2), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto projected = Access::projectedWritingContract(c.writing, c.previous, c.next);
        ASSERT_EQ(projected.has_value(), c.promptUserDraft.has_value());
        if (!projected) continue;
        EXPECT_EQ(projected->writing.promptUserDraft(), *c.promptUserDraft);
        EXPECT_EQ(projected->writing.prompt(), std::string(kPromptPrefix) + *c.promptUserDraft);
        EXPECT_EQ(projected->writing.userDraft(), c.next.draft);
        EXPECT_EQ(projected->writing.revisionId(), c.next.revisionId);
        EXPECT_EQ(projected->mode, c.mode);
    }
}

TEST(AutocompletePipelineProjectionTest, BoundaryWhitespaceEquivalence) {
    EXPECT_FALSE(Access::boundaryWhitespaceEquivalent("a ", "a "));
    EXPECT_TRUE(Access::boundaryWhitespaceEquivalent("a ", "a"));
    EXPECT_TRUE(Access::boundaryWhitespaceEquivalent("a", "a\u00A0"));
    EXPECT_FALSE(Access::boundaryWhitespaceEquivalent("a ", "ab"));
    EXPECT_FALSE(Access::boundaryWhitespaceEquivalent("a\t", "a"));
}

// ---------------------------------------------------------------------------------------------------
// Acceptance-start gating.

class AutocompletePipelineAcceptanceTest : public LeasedPipelineTest {
protected:
    // A session mutation holds its ticket: the answer's show waits in the executor's render.
    void holdARunningMutation() {
        makeWithHandler();
        ASSERT_EQ(updateNow(readySurface("Hello"), fence()), RuntimeAutocompletePipelineMutationResult::committed);
        output->holdRenders = true;
        model->finish(*lastRun(), chunkOutcome(1, {" world", " again", " today", " and", " more"}));
        run();
        ASSERT_TRUE(output->heldRender);
    }

    SuggestionAcceptanceToken shownToken() const { return coordinator->currentDisplayPlan()->nextAcceptanceToken(); }
};

TEST_F(AutocompletePipelineAcceptanceTest, AWaitingTabOvertakesQueuedMutationsAndTheLeaseHoldsThemBack) {
    holdARunningMutation();
    auto queued = Task<void>::start([target = pipeline]() -> Async<void> {
        co_await target->refreshSurface(readySurface("Hello", 2), false);
    });
    std::shared_ptr<StartWait> first = startWaiting();
    std::shared_ptr<StartWait> second = startWaiting();
    run();
    EXPECT_FALSE(first->finished);
    EXPECT_FALSE(second->finished);

    output->releaseRender();
    run();
    ASSERT_TRUE(first->finished && first->guard);
    EXPECT_EQ(first->guard->lease().id, 1u);
    EXPECT_FALSE(second->finished);
    EXPECT_FALSE(queued.isFinished());

    // Dropped unused, the lease goes back: the second Tab gets the next one, the mutation still waits.
    first->guard.reset();
    run();
    ASSERT_TRUE(second->finished && second->guard);
    EXPECT_EQ(second->guard->lease().id, 2u);
    EXPECT_FALSE(queued.isFinished());

    // Work for the lease holder runs at once and, not retaining it, consumes the lease.
    const AutocompleteAcceptanceStartLease lease = second->guard->lease();
    auto recovery = Task<bool>::start([target = pipeline, lease]() -> Async<bool> {
        co_return co_await target->handleSurfaceProofUnavailable(std::string(kSurface), "test", false, lease, false);
    });
    run();
    ASSERT_TRUE(recovery.isFinished());
    EXPECT_TRUE(recovery.result());
    EXPECT_FALSE(Access::heldStartLease(*pipeline));
    EXPECT_TRUE(queued.isFinished());
    // Returning a consumed lease changes nothing.
    second->guard.reset();
    EXPECT_FALSE(Access::heldStartLease(*pipeline));
}

TEST_F(AutocompletePipelineAcceptanceTest, AStaleTabEndsItsWaitWithNothing) {
    holdARunningMutation();
    auto invalidated = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    auto tripped = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    tripped->invalidate();
    std::shared_ptr<StartWait> byToken = startWaiting(invalidated);
    std::shared_ptr<StartWait> byCancellation = startWaiting();
    std::shared_ptr<StartWait> alreadyStale = startWaiting(tripped);
    auto refusing = std::make_shared<bool>(false);
    std::shared_ptr<StartWait> byGuard = startWaiting(nullptr, [refusing] { return !*refusing; });
    run();
    EXPECT_TRUE(alreadyStale->finished);
    EXPECT_FALSE(alreadyStale->guard);
    EXPECT_FALSE(byToken->finished || byCancellation->finished || byGuard->finished);

    // From another thread, as the Tab capture gate does.
    std::thread gate([invalidated] { invalidated->invalidate(); });
    gate.join();
    byCancellation->task->cancel();
    *refusing = true;
    run();
    EXPECT_TRUE(byToken->finished && byCancellation->finished);
    EXPECT_FALSE(byToken->guard || byCancellation->guard);
    // A refusing shouldContinue is seen at the next state change.
    EXPECT_FALSE(byGuard->finished);
    output->releaseRender();
    run();
    EXPECT_TRUE(byGuard->finished);
    EXPECT_FALSE(byGuard->guard);
    // Nobody waits any more: queued mutations run again.
    EXPECT_EQ(updateNow(readySurface("Hello", 2), fence()), RuntimeAutocompletePipelineMutationResult::committed);
}

TEST_F(AutocompletePipelineAcceptanceTest, ALeaseWhoseHolderEndsUnusedIsReturned) {
    holdARunningMutation();
    auto queued = Task<void>::start([target = pipeline]() -> Async<void> {
        co_await target->refreshSurface(readySurface("Hello", 2), false);
    });
    // The holder's task gets the lease and ends without accepting.
    auto holder = Task<bool>::start([target = pipeline]() -> Async<bool> {
        AutocompletePipeline::ShouldContinue current = [] { return true; };
        std::optional<AutocompleteAcceptanceStartLeaseGuard> guard =
            co_await target->waitUntilAcceptanceCanStart(kSurface, nullptr, current);
        co_return guard.has_value();
    });
    run();
    output->releaseRender();
    run();
    ASSERT_TRUE(holder.isFinished());
    EXPECT_TRUE(holder.result());
    EXPECT_FALSE(Access::heldStartLease(*pipeline));
    EXPECT_TRUE(queued.isFinished());
}

TEST_F(AutocompletePipelineAcceptanceTest, TypedTextIsReportedAcceptedEvenWhenTheTabWentStaleWhileTyping) {
    showHello();
    auto gateToken = std::make_shared<SuggestionAcceptanceCurrentnessInvalidation>();
    output->afterTyping = [gateToken] { gateToken->invalidate(); };
    const SuggestionAcceptanceToken token = shownToken();
    Task<AutocompleteAcceptanceResult> accepting =
        startAccepting(
            readySurface("Hello"), token, std::nullopt, [] { return true; }, gateToken);
    run();
    ASSERT_TRUE(accepting.isFinished());
    ASSERT_TRUE(accepting.result().is<AutocompleteAcceptanceResult::Accepted>());
    EXPECT_EQ(output->typed, std::vector<std::string>{token.textToInject()});
    // Nothing committed for the session; the screen's suggestion was settled away.
    EXPECT_FALSE(coordinator->currentDisplayPlan());
    EXPECT_FALSE(output->screen);
    EXPECT_FALSE(Access::hasActiveAcceptanceTransaction(*pipeline));
}

TEST_F(AutocompletePipelineAcceptanceTest, IdentifiersWrapToOne) {
    makePipeline();
    Access::setCounters(*pipeline, std::numeric_limits<uint64_t>::max());
    std::shared_ptr<StartWait> wait = startWaiting();
    run();
    ASSERT_TRUE(wait->guard);
    EXPECT_EQ(wait->guard->lease().id, 1u);
    // Someone else's lease blocks a transaction without one; the held one opens it.
    EXPECT_FALSE(Access::beginAcceptanceTransaction(*pipeline, std::nullopt));
    EXPECT_FALSE(Access::beginAcceptanceTransaction(*pipeline, AutocompleteAcceptanceStartLease{.id = 9}));
    EXPECT_EQ(Access::beginAcceptanceTransaction(*pipeline, wait->guard->lease()), 1u);
    Access::endAcceptanceTransaction(*pipeline, 1);
    EXPECT_FALSE(Access::hasActiveAcceptanceTransaction(*pipeline));
}

// ---------------------------------------------------------------------------------------------------
// Tab acceptance.

TEST_F(AutocompletePipelineAcceptanceTest, OneUnitIsTypedAndTheProjectedSurfaceReturned) {
    showHello();
    const SuggestionAcceptanceToken token = shownToken();
    std::shared_ptr<StartWait> wait = startWaiting();
    run();
    ASSERT_TRUE(wait->guard);
    const AutocompleteAcceptanceResult result = acceptNow(readySurface("Hello"), token, wait->guard->lease());
    const auto* accepted = result.as<AutocompleteAcceptanceResult::Accepted>();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->acceptedText, token.textToInject());
    EXPECT_EQ(output->typed, std::vector<std::string>{token.textToInject()});
    EXPECT_EQ(accepted->surface.draft, "Hello" + token.textToInject());
    EXPECT_EQ(accepted->surface.proofKind, SuggestionSurfaceProofKind::projected);
    EXPECT_EQ(pipeline->currentSurfaceProof(), accepted->surface);
    // The lease was consumed; the guard's return is a no-op, and the next mutation runs.
    EXPECT_FALSE(Access::heldStartLease(*pipeline));
    wait->guard.reset();
    EXPECT_FALSE(Access::hasActiveAcceptanceTransaction(*pipeline));
    EXPECT_EQ(updateNow(readySurface("Hello" + token.textToInject(), 2), fence()),
              RuntimeAutocompletePipelineMutationResult::committed);
}

// Runtime coordination cancels runtime work only once an acceptance has ended; in that order the
// acceptance's feedback is already in and the clear is the last word on the ledger.
TEST_F(AutocompletePipelineAcceptanceTest, CancellingRuntimeWorkAfterAnAcceptanceLeavesItsClearInPlace) {
    showHello();
    const SuggestionAcceptanceToken token = shownToken();
    std::shared_ptr<StartWait> wait = startWaiting();
    run();
    ASSERT_TRUE(wait->guard);
    const AutocompleteAcceptanceResult result = acceptNow(readySurface("Hello"), token, wait->guard->lease());
    ASSERT_TRUE(result.as<AutocompleteAcceptanceResult::Accepted>());
    wait->guard.reset();
    ASSERT_FALSE(Access::hasActiveAcceptanceTransaction(*pipeline));
    const size_t clears = output->clearedSurfaces.size();

    std::shared_ptr<AutocompletePipeline> target = pipeline;
    auto cancel = Task<void>::start([target]() -> Async<void> {
        co_await target->cancelRuntimeWork(std::nullopt, "afterAcceptance", AutocompleteCancellationCachePolicy::preserveCache,
                                           "test", false);
    });
    run();
    ASSERT_TRUE(cancel.isFinished());
    ASSERT_EQ(output->clearedSurfaces.size(), clears + 1);
    EXPECT_EQ(output->clearedSurfaces.back(), std::optional<std::string>(kSurface));
    EXPECT_FALSE(output->screen.has_value());
    EXPECT_FALSE(pipeline->session().physicalDisplayLedgerSnapshot().committedDisplayPlan.has_value());
    EXPECT_FALSE(pipeline->hasPhysicallyRenderedDisplay());
}

TEST_F(AutocompletePipelineAcceptanceTest, AnInjectorThatPostsThenFailsReportsWhatReachedTheApp) {
    showHello();
    output->scriptedInjections.push_back(SuggestionInjectionResult::failedAfterPosting("keyboardEventPostFailed"));
    const AutocompleteAcceptanceResult result = acceptNow(readySurface("Hello"), shownToken());
    ASSERT_TRUE(result.rejection());
    EXPECT_EQ(*result.rejection(), AutocompleteAcceptanceRejection("keyboardEventPostFailed", true, true, false));
    EXPECT_FALSE(Access::hasActiveAcceptanceTransaction(*pipeline));
}

TEST_F(AutocompletePipelineAcceptanceTest, AShadowAcceptanceAdoptsOnlyThePhysicalState) {
    showHello();
    const SuggestionAcceptanceToken token = shownToken();
    // The session moved on (and handed out identifiers meanwhile); the screen still shows the
    // captured plan.
    AutocompleteSession movedOn(std::make_shared<FixedWidthMeasurer>(), AutocompleteSessionConfiguration(5, 4));
    movedOn.nextRequestID = 500;
    movedOn.nextDisplayID = 600;
    Access::replaceSession(*pipeline, movedOn);
    ASSERT_FALSE(pipeline->session().hasContextSensitiveWork());
    ASSERT_TRUE(pipeline->canAcceptNext(readySurface("Hello"), token));

    const AutocompleteAcceptanceResult result = acceptNow(readySurface("Hello"), token);
    ASSERT_TRUE(result.is<AutocompleteAcceptanceResult::Accepted>());
    EXPECT_EQ(output->typed, std::vector<std::string>{token.textToInject()});
    // The accepted suggestion's state came over from the shadow; the session's identifier
    // high-water marks stayed, so no identifier is handed out twice.
    EXPECT_TRUE(pipeline->session().hasContextSensitiveWork());
    EXPECT_GE(pipeline->session().nextRequestID, 500u);
    EXPECT_GE(pipeline->session().nextDisplayID, 600u);
}

TEST_F(AutocompletePipelineAcceptanceTest, EveryRejectionOfTheExitTable) {
    struct Case {
        const char* reason;
        // Sets the scene and starts the acceptance; the executor then runs.
        std::function<Task<AutocompleteAcceptanceResult>()> start;
        std::optional<bool> attempted;
        std::optional<bool> posted;
        bool retained;
    };
    const std::vector<Case> cases = {
        {"surroundingContextRevalidationLeaseExpired",
         [this] {
             this->testExecutor->advance(5s);
             return this->startAccepting(readySurface("Hello"), this->shownToken());
         },
         false, false, false},
        {"acceptanceAlreadyInFlight",
         [this] {
             (void)Access::beginAcceptanceTransaction(*this->pipeline, std::nullopt);
             return this->startAccepting(readySurface("Hello"), this->shownToken());
         },
         false, false, true},
        {"sessionMutationInProgress",
         [this] {
             // The clear takes the ticket first and suspends in the hand-off.
             Task<RuntimePhysicalSuggestionClearSettlement>::start(
                 [target = this->pipeline]() { return target->clearPhysicalSuggestionDisplay(); });
             return this->startAccepting(readySurface("Hello"), this->shownToken());
         },
         false, false, true},
        {"cancelledBeforeAcceptance",
         [this] { return this->startAccepting(readySurface("Hello"), this->shownToken(), std::nullopt, [] { return false; }); },
         false, false, true},
        {"acceptanceTransactionUnavailable",
         [this] {
             return this->startAccepting(readySurface("Hello"), this->shownToken(), AutocompleteAcceptanceStartLease{.id = 77});
         },
         false, false, true},
        {"acceptanceReservationUnavailable",
         [this] {
             const SuggestionAcceptanceToken shown = this->shownToken();
             const SuggestionAcceptanceToken other = *SuggestionAcceptanceToken::make(
                 shown.displayID() + 1000, shown.surfaceID(), shown.revisionId(), shown.nextAcceptedUnitCount(),
                 shown.textToInject());
             return this->startAccepting(readySurface("Hello"), other);
         },
         false, false, false},
        {"cancelledBeforeAcceptancePreparation",
         [this] {
             // Current at the start and through the reservation, stale right after it.
             auto calls = std::make_shared<int>(0);
             return this->startAccepting(readySurface("Hello"), this->shownToken(), std::nullopt,
                                         [calls] { return ++*calls <= 3; });
         },
         false, false, true},
        {"prepareAcceptanceReturnedNil",
         [this] { return this->startAccepting(readySurface("Hello there"), this->shownToken()); },
         std::nullopt, std::nullopt, false},
        {"targetUnavailable",
         [this] {
             this->output->scriptedInjections.push_back(SuggestionInjectionResult::notAttempted("targetUnavailable"));
             return this->startAccepting(readySurface("Hello"), this->shownToken());
         },
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        resetScene();
        showHello();
        Task<AutocompleteAcceptanceResult> accepting = c.start();
        run();
        ASSERT_TRUE(accepting.isFinished());
        const AutocompleteAcceptanceResult result = accepting.result();
        ASSERT_TRUE(result.rejection());
        EXPECT_EQ(*result.rejection(), AutocompleteAcceptanceRejection(c.reason, c.attempted, c.posted, c.retained));
        EXPECT_TRUE(output->typed.empty());
        if (std::string(c.reason) == "acceptanceAlreadyInFlight") Access::endAcceptanceTransaction(*pipeline, 1);
        EXPECT_FALSE(Access::hasActiveAcceptanceTransaction(*pipeline));
    }
}

}  // namespace
}  // namespace corvaline::pipeline_testing
