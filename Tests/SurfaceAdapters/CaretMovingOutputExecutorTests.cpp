#include "Tests/SurfaceAdapters/AgentChatOutputTestSupport.h"

#include "Apps/Claude/Output/ClaudeNativeMacOutputExecutor.h"
#include "Apps/OpenAIDesktop/ChatGPT/Browser/Output/ChatGPTBrowserOutputExecutor.h"
#include "Apps/OpenAIDesktop/ChatGPT/Output/ChatGPTNativeMacOutputExecutor.h"
#include "Apps/OpenAIDesktop/Codex/Output/CodexNativeMacOutputExecutor.h"
#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using RootProvider = std::function<std::optional<AXUIElement>()>;

SuggestionRenderRejectionReason currentSurfaceMissing() {
    return SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceMissing);
}

// Each composer as its runtime builds the executor. `caretX` is where the caret of the draft
// sits: the field's x, its inset and the draft's characters at the fixture's advance.
struct ChatGPTDesktop {
    using Executor = ChatGPTNativeMacOutputExecutor;
    static constexpr const char* fixture = "OpenAIDesktop/chatgpt-nested-turns.json";
    static constexpr const char* draft = "What should I";
    static constexpr double caretX = 300 + 8 + 13 * 8;
    static constexpr bool projectedProofMovesCaret = true;
    static constexpr const char* rejectedProofReason = "surfaceProofRejectedBeforePost";
    static SuggestionRenderRejectionReason missingRootRejection() { return currentSurfaceMissing(); }

    std::shared_ptr<Executor> make(RootProvider root) {
        return Executor::make(adapter, "com.openai.codex", std::make_shared<NativeKeyboardTextInjector>(), root);
    }
    std::optional<SuggestionSurfaceState> read(const AXUIElement& root, uint64_t revision) const {
        return adapter.suggestionSurfaceState(root, revision);
    }
    ChatGPTNativeMacSurfaceAdapter adapter{ChatGPTNativeMacHost::unifiedDesktop, "com.openai.codex"};
};

struct ChatGPTChrome {
    using Executor = ChatGPTBrowserOutputExecutor;
    static constexpr const char* fixture = "ChatGPT/chrome-chatgpt-composer.json";
    static constexpr const char* draft = "What should I";
    static constexpr double caretX = 200 + 10 + 13 * 8;
    static constexpr bool projectedProofMovesCaret = true;
    static constexpr const char* rejectedProofReason = "surfaceProofRejectedBeforePost";
    static SuggestionRenderRejectionReason missingRootRejection() { return currentSurfaceMissing(); }

    std::shared_ptr<Executor> make(RootProvider root) {
        return Executor::make(adapter, std::make_shared<NativeKeyboardTextInjector>(), root,
                              [this] { return pageURL; });
    }
    std::optional<SuggestionSurfaceState> read(const AXUIElement& root, uint64_t revision) const {
        return adapter.suggestionSurfaceState(root, pageURL, revision);
    }
    ChatGPTBrowserSurfaceAdapter adapter{ChatGPTBrowserKind::chrome};
    std::optional<std::string> pageURL = "https://chatgpt.com/c/picnic";
};

struct Claude {
    using Executor = ClaudeNativeMacOutputExecutor;
    static constexpr const char* fixture = "Claude/claude-composer.json";
    static constexpr const char* draft = "What should I";
    static constexpr double caretX = 320 + 12 + 13 * 8;
    static constexpr bool projectedProofMovesCaret = true;
    static constexpr const char* rejectedProofReason = "surfaceProofRejectedBeforePost";
    static SuggestionRenderRejectionReason missingRootRejection() {
        return SuggestionRenderRejectionReason::surfaceReadMissing();
    }

    std::shared_ptr<Executor> make(RootProvider root) {
        return Executor::make(adapter, std::make_shared<NativeKeyboardTextInjector>(), root);
    }
    std::optional<SuggestionSurfaceState> read(const AXUIElement& root, uint64_t revision) const {
        return adapter.suggestionSurfaceState(root, revision);
    }
    ClaudeNativeMacSurfaceAdapter adapter;
};

struct Codex {
    using Executor = CodexNativeMacOutputExecutor;
    static constexpr const char* fixture = "OpenAIDesktop/codex-task-composer.json";
    static constexpr const char* draft = "Add a test";
    static constexpr double caretX = 320 + 10 + 10 * 8;
    // The live target matches the current proof and both take text: the rendered proof's kind
    // does not count.
    static constexpr bool projectedProofMovesCaret = false;
    // It looks once more, and the second target fails the proof too.
    static constexpr const char* rejectedProofReason = "surfaceProofRejectedBeforePostAfterRetry";
    // The proof rule itself answers for the missing surface.
    static SuggestionRenderRejectionReason missingRootRejection() { return currentSurfaceMissing(); }

    std::shared_ptr<Executor> make(RootProvider root) {
        return Executor::make(adapter, std::make_shared<NativeKeyboardTextInjector>(), root);
    }
    std::optional<SuggestionSurfaceState> read(const AXUIElement& root, uint64_t revision) const {
        return adapter.suggestionSurfaceState(root, revision);
    }
    CodexNativeMacSurfaceAdapter adapter{std::make_shared<CodexResponseSelectionCaptureStore>()};
};

template <class Product>
class CaretMovingOutputExecutorTest : public testing::AgentChatOutputTest {
protected:
    void start(bool refuseCaretMoves = false) {
        launch(Product::fixture, refuseCaretMoves);
        output = product.make([this] { return liveRoot(); });
    }
    SuggestionSurfaceState live(uint64_t revision) {
        const auto state = product.read(root(), revision);
        if (!state) ADD_FAILURE() << "no surface read";
        return state.value_or(SuggestionSurfaceState{});
    }
    // The app still lags behind a projection of " e" typed after the draft.
    SuggestionSurfaceState lagging(const SuggestionSurfaceState& surface) {
        auto proof = projected(surface);
        proof.projectionBaseDraft = surface.draft;
        proof.draft = surface.draft + " e";
        return proof;
    }

    Product product;
    std::shared_ptr<typename Product::Executor> output;
};

using Products = ::testing::Types<ChatGPTDesktop, ChatGPTChrome, Claude, Codex>;
TYPED_TEST_SUITE(CaretMovingOutputExecutorTest, Products);

TYPED_TEST(CaretMovingOutputExecutorTest, DrawsAtTheCaretAndTypesAfterTheTab) {
    this->start();
    auto coordinator = SuggestionHandoffCoordinator::make(
        this->output, SuggestionHandoffCoordinator::ungatedDeferral(),
        SuggestionHandoffCoordinator::ungatedClaimProvider(), SuggestionHandoffCoordinator::ungatedCommitter());
    const auto proof = this->live(7);
    const auto plan = this->planFor(proof, " eat");
    this->template run<SuggestionDisplayApplyOutcome>([&]() -> Async<SuggestionDisplayApplyOutcome> {
        co_return co_await coordinator->apply(
            SuggestionDisplayCommand::show(plan), proof, [] { return true; },
            [](const auto&) { return true; });
    });
    EXPECT_EQ(coordinator->currentDisplayPlan(), plan);
    ASSERT_EQ(this->visiblePanels(), 1u);
    EXPECT_NEAR(this->desktop.visiblePanels()[0].frame.origin.x, TypeParam::caretX, 1);
    EXPECT_EQ(this->output->visibleDisplayPlan(), plan);

    // Live proofs that agree with the composer: typed where the caret is.
    this->host->clearRequests();
    const auto typed = this->inject(*this->output, proof, proof, " eat", this->toApp());
    EXPECT_TRUE(typed.succeeded()) << typed.reason();
    EXPECT_EQ(typed.reason(), "postedUnicodeKeyboardEvents");
    EXPECT_TRUE(this->caretMoves("composer").empty());
    EXPECT_EQ(this->fieldText(), std::string(TypeParam::draft) + " eat");

    // A projected proof of the same draft: the caret goes to the draft's end first.
    const auto next = this->projected(this->live(8));
    const auto again = this->inject(*this->output, next, next, " now", this->toApp());
    EXPECT_TRUE(again.succeeded()) << again.reason();
    EXPECT_EQ(this->fieldText(), std::string(TypeParam::draft) + " eat now");
    const auto moves = this->caretMoves("composer");
    ASSERT_EQ(moves.size(), TypeParam::projectedProofMovesCaret ? 1u : 0u);
    for (const float timeout : moves) {
        EXPECT_FLOAT_EQ(timeout, 0.1f);
    }
    // Typing leaves the ghost text to the coordinator.
    EXPECT_EQ(this->output->visibleDisplayPlan(), plan);
}

TYPED_TEST(CaretMovingOutputExecutorTest, RejectsAnUnprovenRenderWithTheClear) {
    this->start();
    const auto proof = this->live(7);
    const auto plan = this->planFor(proof, " eat");
    ASSERT_TRUE(this->render(*this->output, plan, proof).rendered());
    ASSERT_EQ(this->visiblePanels(), 1u);

    this->setText("composer", "Where could we");
    EXPECT_EQ(this->render(*this->output, plan, proof).rejectionReason,
              SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceDraftDiverged));
    EXPECT_EQ(this->visiblePanels(), 0u);
    EXPECT_FALSE(this->output->visibleDisplayPlan());

    this->rootPresent = false;
    EXPECT_EQ(this->render(*this->output, plan, proof).rejectionReason, TypeParam::missingRootRejection());
    EXPECT_EQ(this->calls.back(), "reject:" + TypeParam::missingRootRejection().rawValue());
    EXPECT_EQ(this->inject(*this->output, proof, proof, " eat", this->toApp()).reason(), "rootMissing");
}

TYPED_TEST(CaretMovingOutputExecutorTest, AClearForAnotherSurfaceKeepsThePanelAndConsumesTheCommit) {
    this->start();
    const auto proof = this->live(7);
    ASSERT_TRUE(this->render(*this->output, this->planFor(proof, " eat"), proof).rendered());
    EXPECT_TRUE(this->clearSuggestion(*this->output, std::string("chatgpt:other")));
    EXPECT_EQ(this->calls.back(), "clear");
    EXPECT_EQ(this->visiblePanels(), 1u);
    EXPECT_TRUE(this->output->visibleDisplayPlan());
    EXPECT_TRUE(this->clearSuggestion(*this->output, proof.surfaceID));
    EXPECT_EQ(this->visiblePanels(), 0u);
    EXPECT_FALSE(this->output->visibleDisplayPlan());
}

TYPED_TEST(CaretMovingOutputExecutorTest, ARefusedCaretMoveTypesNothing) {
    this->start(true);
    const auto live = this->live(7);
    // Codex moves the caret only for a composer that lags behind the projection.
    const auto proof = TypeParam::projectedProofMovesCaret ? this->projected(live) : this->lagging(live);
    const auto result = this->inject(*this->output, proof, proof, "at", this->toApp());
    EXPECT_EQ(result.reason(), "caretMoveFailedBeforePost");
    EXPECT_FALSE(result.attempted());
    EXPECT_FALSE(result.posted());
    EXPECT_EQ(this->caretMoves("composer").size(), 1u);
    EXPECT_EQ(this->postings(), 0u);
    EXPECT_EQ(this->fieldText(), TypeParam::draft);
}

TYPED_TEST(CaretMovingOutputExecutorTest, StopsBeforeTheHostAtTheFirstUnprovenStep) {
    this->start();
    const auto proof = this->live(7);
    struct Case {
        const char* name;
        std::string text;
        bool current;
        bool proceed;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"authorization refuses", " eat", false, true, "acceptanceInvalidatedBeforeHostMutation"},
        {"acceptance withdrawn", " eat", true, false, "cancelledBeforeWrite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool proceed = c.proceed;
        const auto result =
            this->inject(*this->output, this->lagging(proof), this->lagging(proof), c.text, this->toApp(c.current),
                         [proceed] { return proceed; });
        EXPECT_EQ(result.reason(), c.reason);
        EXPECT_FALSE(result.attempted());
        EXPECT_FALSE(result.posted());
    }
    // The refused authorization ran no step: not even the caret moved.
    EXPECT_TRUE(this->caretMoves("composer").empty());
    EXPECT_EQ(this->postings(), 0u);
    EXPECT_EQ(this->fieldText(), TypeParam::draft);

    this->setText("composer", "Where could we");
    EXPECT_EQ(this->inject(*this->output, proof, proof, " eat", this->toApp()).reason(),
              TypeParam::rejectedProofReason);
}

}  // namespace
}  // namespace corvaline
