// The Codex app's product over a real AutocompletePipeline on virtual time: a task composer whose
// transcript could not be read never reaches the model, every other read does.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeApp.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Tests/Application/Runtime/Pipeline/PipelineTestSupport.h"

namespace corvaline::pipeline_testing {
namespace CORVALINE_FILE_LOCAL {

using Result = RuntimeAutocompletePipelineMutationResult;
using Exchanges = std::vector<CodexTranscriptExchange>;
using Evidence = SurfaceContextEvidence<Exchanges>;

Evidence unavailable(SurfaceContextUnavailableReason reason) {
    return Evidence::unavailable({.reason = reason, .continuityProof = std::nullopt});
}

Exchanges oneExchange() {
    return {CodexTranscriptExchange{.userTurn = CodexUserTurn::text("Rename the flag"),
                                    .agentMessage = std::string("Done, it is now verbose."),
                                    .agentMessageUnits = {{.text = "Done, it is now verbose."}}}};
}

CodexSurfaceProductContract taskComposer(Evidence evidence) {
    return {.surfaceID = kSurface,
            .revisionId = 1,
            .compose = {.draft = "Hello", .writingTarget = CodexWritingTarget::taskComposer()},
            .transcriptEvidence = std::move(evidence)};
}

CodexSurfaceProductContract commentEditor(Evidence evidence) {
    CodexResponseAnnotationCommentContext context{.annotationIdentity = "annotation-1",
                                                  .selectedExcerpt = "verbose",
                                                  .selectedExcerptUTF16Range = {16, 23},
                                                  .originatingUserTurn = CodexUserTurn::text("Rename the flag"),
                                                  .originatingAssistantMessage = "Done, it is now verbose.",
                                                  .sourceSelectionIdentity = "selection-1"};
    return {.surfaceID = kSurface,
            .revisionId = 1,
            .compose = {.draft = "Hello", .writingTarget = CodexWritingTarget::responseAnnotationComment(std::move(context))},
            .transcriptEvidence = std::move(evidence)};
}

class CodexRuntimeAppContractTest : public LeasedPipelineTest {
protected:
    void makeCodex() {
        makePipeline();
        codex = std::make_shared<CodexRuntimeApp>(supportedApp("codex-desktop"), std::make_shared<OpenAIDesktopRuntimeRouteResolver>(),
                                                  CodexRuntimeApp::liveParts());
    }

    Result updateNow(const CodexSurfaceProductContract& product) {
        auto contracts = runtimeSurfaceContracts(
            SurfaceContracts<CodexSurfaceProductContract>{.product = product, .suggestionSurface = readySurface("Hello")});
        auto task = Task<Result>::start([app = codex, engine = pipeline, contracts, commitFence = fence()]() -> Async<Result> {
            co_return co_await updateSessionWithFullRead(app, engine, contracts, std::nullopt, commitFence, [] { return true; });
        });
        run();
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() ? task.result() : Result::skipped;
    }

    std::shared_ptr<CodexRuntimeApp> codex;
};

TEST_F(CodexRuntimeAppContractTest, ItIsTheCodexProductsPipeline) {
    makeCodex();
    EXPECT_EQ(codex->appBundleId(), "com.openai.codex");
    EXPECT_EQ(supportedApp("codex-desktop").diagnosticNamespace, "codex");
    ASSERT_TRUE(codex->productAdapter());
}

// Whatever the reason, the pipeline is told there is no writing contract: the session lets go of
// the field (and the suggestion it showed) and the model is not asked.
TEST_F(CodexRuntimeAppContractTest, AnUnreadableTaskTranscriptReachesTheSessionAsUnavailableAndNeverTheModel) {
    for (const SurfaceContextUnavailableReason reason :
         {SurfaceContextUnavailableReason::readFailed, SurfaceContextUnavailableReason::sourceMissing,
          SurfaceContextUnavailableReason::unsupportedStructure}) {
        SCOPED_TRACE(std::string(name(reason)));
        resetScene();
        makeCodex();
        ASSERT_EQ(updateNow(taskComposer(Evidence::proven(oneExchange(), {}))), Result::committed);
        ASSERT_EQ(model->runs.size(), 1u);
        ASSERT_TRUE(pipeline->currentSurfaceProof());

        EXPECT_EQ(updateNow(taskComposer(unavailable(reason))), Result::committed);
        EXPECT_EQ(model->runs.size(), 1u) << "no model request without the transcript";
        EXPECT_FALSE(pipeline->currentSurfaceProof());
        EXPECT_TRUE(pipeline->session().state.is<AutocompleteSession::State::Idle>());
    }
}

TEST_F(CodexRuntimeAppContractTest, EveryOtherReadMakesAWritingContractAndAsksTheModel) {
    const struct {
        const char* what;
        CodexSurfaceProductContract product;
    } cases[] = {
        {"comment editor with an unreadable transcript",
         commentEditor(unavailable(SurfaceContextUnavailableReason::readFailed))},
        {"task composer with a partial transcript",
         taskComposer(Evidence::partial(oneExchange(), {}, SurfaceContextOmission::leadingFactsOutsideReadCapacity))},
        {"task composer with an unread transcript", taskComposer(Evidence::notRead())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetScene();
        makeCodex();
        EXPECT_EQ(updateNow(c.product), Result::committed);
        EXPECT_EQ(model->runs.size(), 1u);
        EXPECT_TRUE(pipeline->session().state.is<AutocompleteSession::WaitingInitial>());
    }
}

}  // namespace
}  // namespace corvaline::pipeline_testing
