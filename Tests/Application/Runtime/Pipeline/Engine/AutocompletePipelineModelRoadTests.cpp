// The model road: one generation for equivalent requests, replacement with the update's cache
// policy, supersession before execution, waiting for idleness, idle preparation and the mailbox.

#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "Tests/Application/Runtime/Pipeline/PipelineTestSupport.h"

namespace corvaline::pipeline_testing {
namespace CORVALINE_FILE_LOCAL {

const Tokens kAnswer{" world", " again", " today", " and", " more"};

AutocompleteModelRequest request(uint64_t id, const std::string& draft, uint64_t revisionId = 1) {
    return AutocompleteModelRequest::withMaxTokens(id, kSurface, revisionId, std::nullopt, std::string(kPromptPrefix) + draft,
                                                   draft, std::nullopt, 5);
}

class AutocompletePipelineModelRoadTest : public PipelineTest {};

TEST_F(AutocompletePipelineModelRoadTest, EquivalentRequestsShareOneGenerationUnderTheNewerRequest) {
    makePipeline();
    SuggestionSurfaceState first = readySurface("Hello");
    first.surroundingContextObservationRevision = 1;
    updateNow(first);
    // A newer observation of the surroundings makes the session ask again for the same prompt.
    SuggestionSurfaceState second = readySurface("Hello", 2);
    second.surroundingContextObservationRevision = 2;
    updateNow(second);

    ASSERT_EQ(model->runs.size(), 1u);
    EXPECT_TRUE(model->cancellations.empty());
    const auto* waiting = pipeline->session().state.as<AutocompleteSession::WaitingInitial>();
    ASSERT_NE(waiting, nullptr);
    const uint64_t newer = waiting->request.id;
    EXPECT_NE(newer, model->runs[0]->request.id);

    // The running generation's prefix and answer reach the session under the newer request.
    model->stream(*model->runs[0], {provenPrefix(model->runs[0]->request.id, {" world", " again", " today"})});
    run();
    ASSERT_EQ(output->rendered.size(), 1u);
    model->finish(*model->runs[0], chunkOutcome(model->runs[0]->request.id, kAnswer));
    run();
    ASSERT_EQ(output->rendered.size(), 2u);
    EXPECT_EQ(output->rendered[1].suggestionText(), " world again today and");
    EXPECT_EQ(output->screen, output->rendered[1].displayID());
    EXPECT_EQ(model->runs.size(), 1u);
}

TEST_F(AutocompletePipelineModelRoadTest, AReplaceCancelsWithTheUpdatesCachePolicyAndTheQueuedRequestStartsAfterCompletion) {
    makePipeline();
    model->endsWhenCancelled = false;
    updateNow(readySurface("Hello"));
    ASSERT_EQ(model->runs.size(), 1u);

    const SuggestionSurfaceState help = readySurface("Help", 2);
    AutocompleteSession rehearsal = pipeline->session();
    const AutocompleteSessionUpdate replacing = rehearsal.update(writingContract(help), help, std::nullopt);
    ASSERT_EQ(replacing.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::replaceActiveRequest);
    updateNow(help);

    ASSERT_EQ(model->cancellations.size(), 1u);
    EXPECT_EQ(model->cancellations[0],
              (ScriptedModelExecutor::Cancellation{model->runs[0]->request.id, replacing.cancellationCachePolicy}));
    EXPECT_TRUE(model->runs[0]->cancelled);
    // The new request waits for the cancelled generation to end.
    EXPECT_EQ(model->runs.size(), 1u);

    // Whatever the model still returns, the session hears of a failed request.
    model->finish(*model->runs[0], chunkOutcome(model->runs[0]->request.id, kAnswer));
    run();
    EXPECT_TRUE(output->rendered.empty());
    ASSERT_EQ(observedOutcomes.size(), 1u);
    EXPECT_EQ(observedOutcomes[0], chunkOutcome(model->runs[0]->request.id, kAnswer));
    ASSERT_EQ(model->runs.size(), 2u);
    EXPECT_EQ(model->runs[1]->request.prompt, "Notes:\nHelp");
    EXPECT_EQ(model->runs[1]->request, *replacing.modelRequest);
}

TEST_F(AutocompletePipelineModelRoadTest, ARequestQueuedBeforeTheTaskBeganSupersedesItUnsent) {
    makePipeline();
    AutocompletePipelineTestAccess::schedule(*pipeline, request(1, "Hello"));
    AutocompletePipelineTestAccess::schedule(*pipeline, request(2, "Help"));
    run();
    ASSERT_EQ(model->runs.size(), 1u);
    EXPECT_EQ(model->runs[0]->request.id, 2u);
    EXPECT_TRUE(model->cancellations.empty());
}

TEST_F(AutocompletePipelineModelRoadTest, AnEquivalentRequestQueuedBeforeTheTaskBeganJoinsIt) {
    makePipeline();
    AutocompletePipelineTestAccess::schedule(*pipeline, request(1, "Hello"));
    AutocompletePipelineTestAccess::schedule(*pipeline, request(2, "Hello", 2));
    run();
    ASSERT_EQ(model->runs.size(), 1u);
    EXPECT_EQ(model->runs[0]->request.id, 1u);
    EXPECT_TRUE(model->cancellations.empty());
}

TEST_F(AutocompletePipelineModelRoadTest, WaitingForIdlenessCoversTheQueuedRequest) {
    makePipeline();
    AutocompletePipelineTestAccess::schedule(*pipeline, request(1, "Hello"));
    run();
    AutocompletePipelineTestAccess::schedule(*pipeline, request(2, "Help"));
    auto idle = Task<void>::start([target = pipeline]() -> Async<void> { co_await target->waitForModelIdle(); });
    run();
    ASSERT_EQ(model->runs.size(), 1u);

    model->finish(*model->runs[0], AutocompleteModelExecutionOutcome::failed("failed"));
    run();
    ASSERT_EQ(model->runs.size(), 2u);
    EXPECT_FALSE(idle.isFinished());
    model->finish(*model->runs[1], AutocompleteModelExecutionOutcome::failed("failed"));
    run();
    EXPECT_TRUE(idle.isFinished());
}

TEST_F(AutocompletePipelineModelRoadTest, IdlePreparationIsAskedOncePerFocusAndOnlyForALiveProof) {
    makePipeline();
    const AutocompleteIdleModelPreparationToken token{.focusRoutingIdentifier = "0D5B7E52-5F10-4D0B-A1B5-0B6E6F1C2A10",
                                                      .interactiveCancellationGeneration = 3};
    pipeline->noteProvenSupportedSurfaceFocus(token);
    EXPECT_TRUE(model->idlePreparations.empty()) << "no accepted proof yet";

    updateNow(readySurface("Hello"));
    pipeline->noteProvenSupportedSurfaceFocus(token);
    pipeline->noteProvenSupportedSurfaceFocus(token);
    EXPECT_EQ(model->idlePreparations, std::vector<AutocompleteIdleModelPreparationToken>{token});

    SuggestionSurfaceState projected = readySurface("Hello w", 2);
    projected.proofKind = SuggestionSurfaceProofKind::projected;
    projected.projectionBaseDraft = "Hello";
    updateNow(projected);
    AutocompleteIdleModelPreparationToken next = token;
    next.focusRoutingIdentifier = "4F0C3A9E-6A51-4E8B-9B7C-1D2E3F405162";
    pipeline->noteProvenSupportedSurfaceFocus(next);
    EXPECT_EQ(model->idlePreparations.size(), 1u);
}

// The mailbox on its own: prefixes wait while nobody is interested, the newest is delivered when
// interest turns on, and nothing after the end.
TEST(AutocompleteProvenModelPrefixMailboxTest, DeliversOnlyTheNewestPrefixAndNothingAfterFinishing) {
    TestExecutor executor;
    auto mailbox = std::make_shared<AutocompleteProvenModelPrefixMailbox>();
    std::vector<std::string> received;
    auto consumer = Task<void>::start([mailbox, &received]() -> Async<void> {
        while (std::optional<AutocompleteProvenModelPrefix> prefix = co_await mailbox->stream().next()) {
            received.push_back(prefix->generatedPrefix);
        }
    });
    executor.runUntilIdle();

    std::thread producer([mailbox] {
        mailbox->offer(provenPrefix(1, {" a"}));
        mailbox->offer(provenPrefix(1, {" a", " b"}));
    });
    producer.join();
    executor.runUntilIdle();
    EXPECT_TRUE(received.empty());

    mailbox->setInterested(true);
    executor.runUntilIdle();
    EXPECT_EQ(received, std::vector<std::string>{" a b"});
    mailbox->setInterested(true);  // already interested: nothing delivered again
    executor.runUntilIdle();
    EXPECT_EQ(received.size(), 1u);

    mailbox->setInterested(false);
    mailbox->offer(provenPrefix(1, {" a", " b", " c"}));
    mailbox->finish();
    mailbox->setInterested(true);
    mailbox->offer(provenPrefix(1, {" a", " b", " c", " d"}));
    executor.runUntilIdle();
    EXPECT_EQ(received, std::vector<std::string>{" a b"});
    EXPECT_TRUE(consumer.isFinished());
}

}  // namespace
}  // namespace corvaline::pipeline_testing
