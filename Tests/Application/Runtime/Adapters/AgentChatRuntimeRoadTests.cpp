// The ChatGPT desktop and Claude runtimes from their factories behind the router, on the
// simulated desktop: the ChatGPT composer of the OpenAI desktop app routed by the live route
// resolver, the scripted engine's continuation offered, and Tab typing the accepted word.

#include "Application/Runtime/Pipeline/Router/RuntimePipelineRouter.h"
#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "Tests/Application/Runtime/Pipeline/Engine/ModelExecutorTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"
#include "Tests/Main/Settle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

const std::string kOpenAIDesktop = "com.openai.codex";

class AgentChatRuntimeRoadTest : public ::testing::Test {
protected:
    AgentChatRuntimeRoadTest() {
        desktop().reset();
        desktop().setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}},
                                              .visibleFrame = {{0, 0}, {1440, 875}},
                                              .backingScaleFactor = 2}});
        process = desktop().launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) /
                                   "Accessibility/OpenAIDesktop/chatgpt-nested-turns.json");
        desktop().activate(process);
        auto assembly = NativeMacRuntimeSupport::assemble(supportedApp("chatgpt-desktop"),
                                                          {.tabCaptureGate = gate, .routeResolver = resolver});
        chatGPTEngine = assembly.engine;
        chatGPT = NativeAppRuntimeAdapter::make(std::move(assembly.arguments));
        adapters = {chatGPT, NativeMacRuntimeSupport::runtimeAdapter(supportedApp("claude"), {.tabCaptureGate = gate})};
        router = std::make_shared<RuntimePipelineRouter>(adapters, gate);
        tap.emplace(*gate, process);
        tap->lease = gate->setOrderedInputDeliveryHandler([] { return std::shared_ptr<EventPostReplayAuthorization>(); },
                                                          delivery.handler(), [](const RuntimeOrderedInputBarrierResolution&) {});
        executor.runUntilIdle();
    }
    ~AgentChatRuntimeRoadTest() override {
        executor.runUntilIdle();
        router.reset();
        adapters.clear();
        chatGPT.reset();
        executor.runUntilIdle();
        desktop().reset();
    }
    static desktop::SimulatedDesktop& desktop() { return desktop::SimulatedDesktop::shared(); }

    void settle() { ASSERT_TRUE(testing::settle(executor)) << "the work never settled"; }
    void run(std::function<Async<void>()> operation) {
        auto task = Task<void>::start(std::move(operation));
        ASSERT_TRUE(model_executor_testing::drive(executor, task)) << "the operation never ended";
        settle();
    }
    RuntimeSurfaceProofRefresh refresh(std::string bundle) const {
        return RuntimeSurfaceProofRefresh(RuntimeSurfaceProofRefreshReason::appSwitch,
                                          RuntimeSurfaceProofRefreshOrigin::independent(), std::move(bundle), process,
                                          false, false, std::nullopt, std::nullopt, std::nullopt);
    }
    void showSuggestion() {
        backend->enqueue({.prefixes = {" bring", " bring next"}});
        run([this]() { return router->refreshSurfaceProof(refresh(kOpenAIDesktop)); });
        auto idle = Task<void>::start([pipeline = chatGPTEngine]() -> Async<void> {
            co_await pipeline->waitForModelIdle();
        });
        ASSERT_TRUE(model_executor_testing::drive(executor, idle));
        settle();
        ASSERT_TRUE(gate->hasVisibleAcceptance(process)) << "no suggestion is offered";
    }
    std::string composerText() const {
        std::string text;
        desktop().accessibility()->modifyElement(process, "composer", [&](ax::SimulatedElement& composer) {
            if (const auto* field = ax::SimulatedTextField::of(composer)) text = field->text();
        });
        return text;
    }

    TestExecutor executor;
    std::shared_ptr<ScriptedInferenceBackend> backend = ScriptedInferenceBackend::make();
    model_executor_testing::SelectedEngine selected{executor, InferenceEngine::make(backend)};
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> resolver = std::make_shared<OpenAIDesktopRuntimeRouteResolver>();
    int32_t process = 0;
    testing::RecordingDelivery delivery;
    std::optional<testing::FakeTap> tap;
    std::shared_ptr<NativeAppRuntimeAdapter> chatGPT;
    std::shared_ptr<AutocompletePipeline> chatGPTEngine;
    std::vector<std::shared_ptr<RuntimeAdapter>> adapters;
    std::shared_ptr<RuntimePipelineRouter> router;
};

TEST_F(AgentChatRuntimeRoadTest, TheChatGPTComposerReachesOnlyChatGPTAndTabTypesTheAcceptedWord) {
    showSuggestion();
    EXPECT_TRUE(gate->isPublisherActive("chatgpt.unifiedDesktop.nativeMac"));
    EXPECT_FALSE(gate->isPublisherActive("claude.nativeMac"));

    const std::string before = composerText();
    const KeystrokeEvent tab = tap->tab();
    ASSERT_EQ(tap->press(tab), KeystrokeEventDisposition::consumeAndEmit) << "the gate takes the Tab";
    run([this, tab]() { return router->handle(tab, std::nullopt, kOpenAIDesktop); });
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    settle();
    EXPECT_EQ(composerText(), before + " bring");
}

// A key in the Codex task composer of the same app is not ChatGPT's; Claude's app reaches only
// Claude, through its bundle.
TEST_F(AgentChatRuntimeRoadTest, TheCodexComposerAndClaudeAreNotChatGPTs) {
    const int32_t codex = desktop().launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) /
                                           "Accessibility/OpenAIDesktop/codex-task-composer.json");
    desktop().activate(codex);
    KeystrokeEvent key = tap->keystroke(KeystrokeType::character("a"), 0, "a");
    key.targetProcessIdentifier = codex;
    EXPECT_EQ(chatGPT->routingDecision(key, kOpenAIDesktop), RuntimeAdapterRoutingDecision::skip);

    const int32_t claude = desktop().launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) /
                                            "Accessibility/Claude/claude-composer.json");
    desktop().activate(claude);
    run([this, claude]() {
        return router->refreshSurfaceProof(RuntimeSurfaceProofRefresh(
            RuntimeSurfaceProofRefreshReason::appSwitch, RuntimeSurfaceProofRefreshOrigin::independent(),
            "com.anthropic.claudefordesktop", claude, false, false, std::nullopt, std::nullopt, std::nullopt));
    });
    EXPECT_TRUE(gate->isPublisherActive("claude.nativeMac"));
    EXPECT_FALSE(gate->isPublisherActive("chatgpt.unifiedDesktop.nativeMac"));
}

}  // namespace
}  // namespace corvaline
