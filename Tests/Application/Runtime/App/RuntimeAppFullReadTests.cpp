// A full read handed to a real AutocompletePipeline through the app's product, and the engine's
// resets and keystrokes, on virtual time: the session, the hand-off and a scripted model executor.

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Tests/Application/Runtime/App/TestRuntimeApp.h"
#include "Tests/Application/Runtime/Pipeline/PipelineTestSupport.h"

namespace corvaline::pipeline_testing {
namespace CORVALINE_FILE_LOCAL {

using Result = RuntimeAutocompletePipelineMutationResult;

// What a surface adapter read of the app, in the product's terms.
struct NotesContract {
    std::string noteTitle;
    bool operator==(const NotesContract&) const = default;
};

class RuntimeAppFullReadTest : public LeasedPipelineTest {
protected:
    void makeWriting() {
        if (!pipeline) makePipeline();
        writing = std::make_shared<testing::TestRuntimeApp>();
        writing->writing = [this](const RuntimeSurfaceContracts& contracts, const std::optional<SuggestionInteraction>&) {
            ++contractsMade;
            madeFromTitle = productContract<NotesContract>(contracts).noteTitle;
            return RuntimeAppWriting::available(writingContract(contracts.suggestionSurface));
        };
    }

    Result updateNow(const SuggestionSurfaceState& surface, std::optional<RuntimeHostTextMutationCommitFence> fence,
                     RuntimeAutocompleteEngine::ShouldApply shouldApply) {
        auto contracts = runtimeSurfaceContracts(
            SurfaceContracts<NotesContract>{.product = NotesContract{"Groceries"}, .suggestionSurface = surface});
        auto task = Task<Result>::start([app = writing, engine = pipeline, contracts, fence, shouldApply]() -> Async<Result> {
            co_return co_await updateSessionWithFullRead(app, engine, contracts, std::nullopt, fence, shouldApply);
        });
        run();
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() ? task.result() : Result::skipped;
    }

    // Ends the last scene of a table, writing pipeline included.
    void freshScene() {
        writing.reset();
        resetScene();
    }

    std::shared_ptr<testing::TestRuntimeApp> writing;
    int contractsMade = 0;
    std::string madeFromTitle;
};

TEST_F(RuntimeAppFullReadTest, AFullReadIsTurnedIntoOneWritingContractWhateverTheSessionDoesWithIt) {
    const struct {
        const char* what;
        bool guardAllows;
        bool fenceMovesAfterRead;
        Result expected;
    } cases[] = {
        {"applied", true, false, Result::committed},
        {"refused by the caller's guard", false, false, Result::skipped},
        {"overtaken by a key typed after the read", true, true, Result::staleHostTextMutationFence},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshScene();
        makeWriting();
        contractsMade = 0;
        const RuntimeHostTextMutationCommitFence readFence = fence();
        if (c.fenceMovesAfterRead) HostTextMutationCaptureFence::State::recordMutation(process);
        const bool allows = c.guardAllows;
        EXPECT_EQ(updateNow(readySurface("Hello"), readFence, [allows] { return allows; }), c.expected);
        EXPECT_EQ(contractsMade, 1);
        EXPECT_EQ(madeFromTitle, "Groceries");
        const bool applied = c.expected == Result::committed;
        EXPECT_EQ(model->runs.size(), applied ? 1u : 0u);
        EXPECT_EQ(pipeline->session().state.is<AutocompleteSession::WaitingInitial>(), applied);
        EXPECT_EQ(pipeline->currentSurfaceProof().has_value(), applied);
    }
}

TEST_F(RuntimeAppFullReadTest, AWritingContextBoundaryResetAlsoDropsTheModelsCachedContext) {
    const struct {
        const char* what;
        bool atWritingContextBoundary;
        AutocompleteCancellationCachePolicy expected;
    } cases[] = {
        {"plain reset", false, AutocompleteCancellationCachePolicy::preserveCache},
        {"writing-context boundary", true, AutocompleteCancellationCachePolicy::invalidateCache},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshScene();
        makeWriting();
        ASSERT_EQ(updateNow(readySurface("Hello"), fence(), [] { return true; }), Result::committed);
        const uint64_t requestID = lastRun()->request.id;
        const bool boundary = c.atWritingContextBoundary;
        auto task = Task<bool>::start([target = pipeline, boundary]() -> Async<bool> {
            auto always = [] { return true; };
            if (boundary) {
                co_return co_await target->reset(std::string(kSurface), "boundary", always,
                                                 AutocompleteCancellationCachePolicy::invalidateCache);
            }
            co_return co_await target->reset(std::string(kSurface), "reset", always, std::nullopt);
        });
        run();
        ASSERT_TRUE(task.isFinished());
        EXPECT_TRUE(task.result());
        ASSERT_EQ(model->cancellations.size(), 1u);
        EXPECT_EQ(model->cancellations[0], (ScriptedModelExecutor::Cancellation{requestID, c.expected}));
        EXPECT_TRUE(pipeline->session().state.is<AutocompleteSession::State::Idle>());
        EXPECT_FALSE(pipeline->currentSurfaceProof().has_value());
    }
}

TEST_F(RuntimeAppFullReadTest, AKeystrokeWithoutAProjectionReachesTheSessionWithoutOne) {
    const struct {
        const char* what;
        bool projected;
        bool staysActive;
    } cases[] = {
        {"the adapter predicted the field", true, true},
        {"the adapter could make no prediction", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshScene();
        showHello();
        makeWriting();
        ASSERT_TRUE(pipeline->session().state.is<AutocompleteSession::ActiveSuggestion>());
        const SuggestionSurfaceState before = *pipeline->currentSurfaceProof();
        std::optional<SuggestionSurfaceState> projection;
        if (c.projected) {
            projection = projectedAfterTyping(before, " ");
            projection->revisionId = before.revisionId + 1;
        }
        auto task = Task<std::optional<SuggestionSurfaceState>>::start(
            [target = pipeline, before, projection]() -> Async<std::optional<SuggestionSurfaceState>> {
                SuggestionInteraction keystroke = SuggestionInteraction::keystroke(SuggestionInteraction::Keystroke{
                    .surfaceID = before.surfaceID,
                    .fromRevisionId = before.revisionId,
                    .toRevisionId = before.revisionId + 1,
                    .insertedText = std::string(" "),
                    .deletedCount = 0,
                    .capturedUptimeNanoseconds = std::nullopt,
                    .modifiers = SuggestionKeystrokeModifiers{},
                    .projectedSurfaceProof = projection,
                    .projectedDisplayReadiness = SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent,
                    .unsupportedProjectionBehavior = SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface,
                });
                co_return co_await target->handleSurfaceInteraction(std::move(keystroke), before);
            });
        run();
        ASSERT_TRUE(task.isFinished());
        EXPECT_EQ(pipeline->session().state.is<AutocompleteSession::ActiveSuggestion>(), c.staysActive);
        if (c.projected) {
            ASSERT_TRUE(task.result().has_value());
            EXPECT_EQ(task.result()->draft, "Hello ");
        }
    }
}

TEST_F(RuntimeAppFullReadTest, ANotedOpportunityReplacesTheLastAndCountsAsWritingActivity) {
    makeWriting();
    const SuggestionOpportunity first{.id = SuggestionOpportunity::ID("A"), .physicalInputTimestampUptimeNanoseconds = 10};
    const SuggestionOpportunity second{.id = SuggestionOpportunity::ID("B"), .physicalInputTimestampUptimeNanoseconds = 20};
    pipeline->noteSuggestionOpportunity(first);
    pipeline->noteSuggestionOpportunity(second);
    EXPECT_EQ(pipeline->session().currentSuggestionOpportunity(), second);
    EXPECT_EQ(telemetry->writingActivity, 2);
}

TEST_F(RuntimeAppFullReadTest, KeepsTheDiagnosticBundleOverride) {
    makeWriting();
    const std::optional<std::string> before = pipeline->diagnosticAppBundleId();
    pipeline->setDiagnosticAppBundleId(std::string("com.google.Chrome"));
    EXPECT_EQ(pipeline->diagnosticAppBundleId(), std::optional<std::string>("com.google.Chrome"));
    pipeline->setDiagnosticAppBundleId(std::nullopt);
    EXPECT_EQ(pipeline->diagnosticAppBundleId(), before);
}

}  // namespace
}  // namespace corvaline::pipeline_testing
