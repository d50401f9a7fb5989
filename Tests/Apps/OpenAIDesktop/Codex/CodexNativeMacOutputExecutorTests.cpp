#include "Tests/SurfaceAdapters/AgentChatOutputTestSupport.h"

#include "Apps/OpenAIDesktop/Codex/Output/CodexNativeMacOutputExecutor.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// The task composer behind a target provider whose answers the test scripts: each call takes
// the next script entry, which may spoil the live target before it is handed out.
class CodexNativeMacOutputExecutorTest : public testing::AgentChatOutputTest {
protected:
    enum class Answer { live,
                        stale,
                        none };

    void SetUp() override { launch("OpenAIDesktop/codex-task-composer.json"); }

    std::shared_ptr<CodexNativeMacOutputExecutor> executorAnswering(std::vector<Answer> script) {
        answers = std::move(script);
        return CodexNativeMacOutputExecutor::make(
            adapter, std::make_shared<NativeKeyboardTextInjector>(), std::make_shared<CodexGhostTextOverlay>(),
            std::make_shared<CodexNativeMacCaretPositioner>(), [this] { return liveRoot(); }, nullptr,
            [this](const AXUIElement& root, uint64_t revision) -> std::optional<CodexNativeMacInjectionTarget> {
                const auto answer = targetCalls < answers.size() ? answers[targetCalls] : Answer::none;
                ++targetCalls;
                if (afterFirstTarget && targetCalls == 1) afterFirstTarget();
                auto target = adapter.injectionTarget(root, revision);
                if (answer == Answer::none || !target) return std::nullopt;
                if (answer == Answer::stale) target->surface.draft = "Add a";
                return target;
            });
    }

    CodexNativeMacSurfaceAdapter adapter{std::make_shared<CodexResponseSelectionCaptureStore>()};
    std::vector<Answer> answers;
    size_t targetCalls = 0;
    std::function<void()> afterFirstTarget;
};

TEST_F(CodexNativeMacOutputExecutorTest, LooksOnceMoreAfterARejectedProofAndTypesIntoTheSecondTarget) {
    const auto output = executorAnswering({Answer::stale, Answer::live});
    const auto proof = *adapter.suggestionSurfaceState(root(), 7);
    const auto result = inject(*output, proof, proof, " for it", toApp());
    EXPECT_TRUE(result.succeeded()) << result.reason();
    EXPECT_EQ(targetCalls, 2u);
    EXPECT_EQ(fieldText(), "Add a test for it");
}

TEST_F(CodexNativeMacOutputExecutorTest, TheRetryEndsWithItsOwnReasons) {
    const auto proof = *adapter.suggestionSurfaceState(root(), 7);
    struct Case {
        const char* name;
        std::vector<Answer> script;
        bool withdrawnAfterFirst;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"withdrawn before the retry", {Answer::stale, Answer::live}, true, "cancelledBeforeProofRetry"},
        {"no second target", {Answer::stale, Answer::none}, false, "injectionTargetMissingAfterProofRetry"},
        {"second target stale too", {Answer::stale, Answer::stale}, false, "surfaceProofRejectedBeforePostAfterRetry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool current = true;
        targetCalls = 0;
        afterFirstTarget = c.withdrawnAfterFirst ? std::function<void()>([&current] { current = false; }) : nullptr;
        const auto output = executorAnswering(c.script);
        const auto result = inject(*output, proof, proof, " for it", toApp(), [&current] { return current; });
        EXPECT_EQ(result.reason(), c.reason);
        EXPECT_FALSE(result.attempted());
        EXPECT_EQ(targetCalls, c.withdrawnAfterFirst ? 1u : 2u);
    }
    EXPECT_EQ(postings(), 0u);
    EXPECT_EQ(fieldText(), "Add a test");
}

TEST_F(CodexNativeMacOutputExecutorTest, MovesTheCaretOnlyWhenTheLiveTargetLeftTheCurrentProof) {
    const auto live = *adapter.suggestionSurfaceState(root(), 7);
    auto rendered = live;
    rendered.surfaceID = "codex:elsewhere";
    auto cannotInject = live;
    cannotInject.canInject = false;
    auto otherSurface = live;
    otherSurface.surfaceID = "codex:other";
    auto otherDraft = live;
    otherDraft.draft = "Add a";
    // Neither the current proof's kind nor the rendered proof take part.
    EXPECT_FALSE(CodexNativeMacOutputExecutor::caretMoveDecision(live, live, rendered));
    EXPECT_FALSE(CodexNativeMacOutputExecutor::caretMoveDecision(live, projected(live), projected(live)));
    EXPECT_TRUE(CodexNativeMacOutputExecutor::caretMoveDecision(projected(live), live, live));
    EXPECT_TRUE(CodexNativeMacOutputExecutor::caretMoveDecision(live, cannotInject, live));
    EXPECT_TRUE(CodexNativeMacOutputExecutor::caretMoveDecision(cannotInject, live, live));
    EXPECT_TRUE(CodexNativeMacOutputExecutor::caretMoveDecision(live, otherSurface, live));
    EXPECT_TRUE(CodexNativeMacOutputExecutor::caretMoveDecision(live, otherDraft, live));
}

}  // namespace
}  // namespace corvaline
