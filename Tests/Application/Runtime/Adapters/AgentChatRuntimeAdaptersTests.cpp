// The ChatGPT desktop and Claude runtime adapters as their factories build them: ChatGPT claims
// only what the shared route resolver routes to its composer, Claude defers to its bundle, and
// the agent-chat product fields describe a read by lengths only.

#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTRuntimeApp.h"
#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeApp.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Application/Runtime/ProductPipelines/AgentChatPipelineSupport.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"
#include "Apps/OpenAIDesktop/ChatGPT/ChatGPTNativeMacLiveSurfaceHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Route = OpenAIDesktopSurfaceRoute;
using Decision = RuntimeAdapterRoutingDecision;
using Reason = RuntimeSurfaceProofRefreshReason;

const std::string openAIDesktop = "com.openai.codex";
const std::string claude = "com.anthropic.claudefordesktop";

class AgentChatRuntimeAdaptersTest : public ::testing::Test {
protected:
    AgentChatRuntimeAdaptersTest() { desktop::SimulatedDesktop::shared().reset(); }
    ~AgentChatRuntimeAdaptersTest() override {
        executor.runUntilIdle();
        desktop::SimulatedDesktop::shared().reset();
    }

    KeystrokeEvent key(KeystrokeType type) {
        KeystrokeEvent event;
        event.timestamp = ++tick;
        event.targetProcessIdentifier = 5150;
        event.type = std::move(type);
        return event;
    }
    static RuntimeSurfaceProofRefresh refresh(Reason reason, bool pretyping,
                                              std::optional<std::string> bundle = openAIDesktop,
                                              std::optional<int32_t> process = 5150) {
        return RuntimeSurfaceProofRefresh(reason, RuntimeSurfaceProofRefreshOrigin::independent(), std::move(bundle),
                                          process, true, pretyping, std::nullopt, std::nullopt, std::nullopt);
    }

    TestExecutor executor;
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    Route route = Route::chatGPT;
    int reads = 0;
    std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> resolver =
        std::make_shared<OpenAIDesktopRuntimeRouteResolver>([this](int32_t) {
            ++reads;
            return route;
        });
    double tick = 0;

    std::shared_ptr<RuntimeAdapter> chatGPTAdapter() {
        return NativeMacRuntimeSupport::runtimeAdapter(supportedApp("chatgpt-desktop"),
                                                       {.tabCaptureGate = gate, .routeResolver = resolver});
    }
};

TEST_F(AgentChatRuntimeAdaptersTest, FactoriesPassEachAppsValues) {
    auto chatGPT = NativeMacRuntimeSupport::assemble(supportedApp("chatgpt-desktop"), {.tabCaptureGate = gate});
    EXPECT_EQ(chatGPT.arguments.runtimeAdapterID, "chatgpt.unifiedDesktop.nativeMac");
    EXPECT_EQ(chatGPT.arguments.appBundleId, openAIDesktop);
    EXPECT_EQ(chatGPT.arguments.diagnosticNamespace, "chatgpt.unifiedDesktop");
    EXPECT_EQ(chatGPT.engine->diagnosticAppBundleId(), openAIDesktop);
    EXPECT_EQ(chatGPT.arguments.bufferedTabRepeatAcceptancePolicy,
              NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh);
    EXPECT_EQ(chatGPT.arguments.refreshDelayNanoseconds, 0u);
    // The host, not a process target of the app's own, roots the reads and the executor.
    const auto chatGPTApp = std::dynamic_pointer_cast<ChatGPTRuntimeApp>(chatGPT.app);
    ASSERT_TRUE(chatGPTApp);
    EXPECT_FALSE(std::dynamic_pointer_cast<NativeMacAppBase>(chatGPT.app));
    EXPECT_FALSE(chatGPT.arguments.activatesHostAccessibilityBridge);
    // The active process the runtime selects is the one the executor draws over.
    chatGPTApp->activeProcessDidChange(4343);
    EXPECT_EQ(chatGPTApp->host()->activeProcessIdentifier(), 4343);
    chatGPTApp->activeProcessDidChange(std::nullopt);
    EXPECT_EQ(chatGPTApp->host()->activeProcessIdentifier(), std::nullopt);

    auto claudeAssembly = NativeMacRuntimeSupport::assemble(supportedApp("claude"), {.tabCaptureGate = gate});
    EXPECT_EQ(claudeAssembly.arguments.runtimeAdapterID, "claude.nativeMac");
    EXPECT_EQ(claudeAssembly.arguments.appBundleId, claude);
    EXPECT_EQ(claudeAssembly.arguments.diagnosticNamespace, "claude");
    EXPECT_EQ(claudeAssembly.arguments.bufferedTabRepeatAcceptancePolicy,
              NativeAppBufferedTabRepeatAcceptancePolicy::liveSurfaceAfterRefresh);
    EXPECT_TRUE(claudeAssembly.arguments.activatesHostAccessibilityBridge);
    const auto claudeApp = std::dynamic_pointer_cast<NativeMacAppBase>(claudeAssembly.app);
    ASSERT_TRUE(claudeApp);
    EXPECT_EQ(claudeApp->executorRoot(), std::nullopt);
    claudeApp->activeProcessDidChange(4242);
    EXPECT_EQ(claudeApp->executorRoot(), AXUIElement::application(4242));
}

TEST_F(AgentChatRuntimeAdaptersTest, ChatGPTClaimsOnlyWhatTheResolverRoutesToItsComposer) {
    auto adapter = chatGPTAdapter();
    const std::vector<std::pair<Route, Decision>> cases = {
        {Route::chatGPT, Decision::handle}, {Route::codex, Decision::skip}, {Route::unsupported, Decision::skip}};
    for (const auto& [given, expected] : cases) {
        route = given;
        const auto enter = key(KeystrokeType::enter());
        EXPECT_EQ(adapter->routingDecision(enter, openAIDesktop), expected);
        EXPECT_EQ(adapter->routingDecision(PointerEventObservation(PointerEventPhase::down, 5150,
                                                                   PointerEventButton::primary, false, 1, 0, 0,
                                                                   std::nullopt, std::nullopt, std::nullopt, std::nullopt),
                                           openAIDesktop),
                  expected);
        EXPECT_EQ(adapter->routingDecision(refresh(Reason::caretMoved, false), openAIDesktop), expected);
        // The same key asked again, as the other adapter would, reads nothing.
        const int before = reads;
        EXPECT_EQ(adapter->routingDecision(enter, openAIDesktop), expected);
        EXPECT_EQ(reads, before);
    }
    const int before = reads;
    EXPECT_EQ(adapter->routingDecision(key(KeystrokeType::enter()), claude), Decision::skip);
    EXPECT_EQ(reads, before);
    EXPECT_TRUE(adapter->canHandle(openAIDesktop));
    EXPECT_FALSE(adapter->canHandle("com.openai.chat"));
}

TEST_F(AgentChatRuntimeAdaptersTest, ChatGPTWaitsAfterAnAppSwitchAndAsksTheResolverForTheRoute) {
    auto adapter = chatGPTAdapter();
    const auto acquisition = refresh(Reason::appSwitch, true);
    EXPECT_EQ(adapter->pretypingSurfaceAcquisitionDelayNanoseconds(acquisition), 80'000'000u);
    EXPECT_EQ(adapter->pretypingRouteAcquisitionRetryDelayNanoseconds(acquisition), 80'000'000u);
    for (const auto& other : {refresh(Reason::appSwitch, false), refresh(Reason::mouseFocusChanged, true)}) {
        EXPECT_EQ(adapter->pretypingSurfaceAcquisitionDelayNanoseconds(other), 0u);
        EXPECT_EQ(adapter->pretypingRouteAcquisitionRetryDelayNanoseconds(other), 0u);
    }
    EXPECT_EQ(adapter->pretypingRouteAcquisitionState(acquisition), RuntimePretypingRouteAcquisitionState::available);
    route = Route::unsupported;
    EXPECT_EQ(adapter->pretypingRouteAcquisitionState(refresh(Reason::appSwitch, true)),
              RuntimePretypingRouteAcquisitionState::definitivelyUnavailable);
    const int before = reads;
    EXPECT_EQ(adapter->pretypingRouteAcquisitionState(refresh(Reason::appSwitch, true, claude)),
              RuntimePretypingRouteAcquisitionState::notApplicable);
    EXPECT_EQ(adapter->pretypingRouteAcquisitionState(refresh(Reason::appSwitch, true, std::nullopt)),
              RuntimePretypingRouteAcquisitionState::notApplicable);
    EXPECT_EQ(reads, before);
}

TEST_F(AgentChatRuntimeAdaptersTest, AfterTabInTheDesktopAppTheNextKeyProbes) {
    auto adapter = chatGPTAdapter();
    adapter->routingDecision(key(KeystrokeType::character("a")), openAIDesktop);
    adapter->inputResolutionDidComplete(key(KeystrokeType::character("b")), openAIDesktop);
    adapter->inputResolutionDidComplete(key(KeystrokeType::tab()), claude);
    EXPECT_TRUE(resolver->hasTypingRoute());
    adapter->inputResolutionDidComplete(key(KeystrokeType::tab()), openAIDesktop);
    EXPECT_FALSE(resolver->hasTypingRoute());
    const int before = reads;
    adapter->routingDecision(key(KeystrokeType::character("c")), openAIDesktop);
    EXPECT_EQ(reads, before + 1);
}

TEST_F(AgentChatRuntimeAdaptersTest, ClaudeDefersToItsBundleWithoutDelays) {
    auto adapter = NativeMacRuntimeSupport::runtimeAdapter(supportedApp("claude"), {.tabCaptureGate = gate});
    const auto acquisition = refresh(Reason::appSwitch, true, claude);
    EXPECT_EQ(adapter->routingDecision(key(KeystrokeType::character("a")), claude), Decision::deferToBundleMatch);
    EXPECT_EQ(adapter->routingDecision(acquisition, claude), Decision::deferToBundleMatch);
    EXPECT_EQ(adapter->routingDecision(key(KeystrokeType::character("a")), openAIDesktop), Decision::skip);
    EXPECT_EQ(adapter->pretypingSurfaceAcquisitionDelayNanoseconds(acquisition), 0u);
    EXPECT_EQ(adapter->pretypingRouteAcquisitionRetryDelayNanoseconds(acquisition), 0u);
    EXPECT_EQ(adapter->pretypingRouteAcquisitionState(acquisition), RuntimePretypingRouteAcquisitionState::notApplicable);
}

AgentChatSurfaceExchange exchange(std::string user, std::vector<std::string> agent) {
    return AgentChatSurfaceExchange{std::move(user), std::move(agent)};
}

TEST(AgentChatPipelineSupportTest, ProductFieldsDescribeTheEarlierAndLastExchangeByLength) {
    struct Case {
        std::string label;
        std::vector<AgentChatSurfaceExchange> exchanges;
        std::map<std::string, std::string> expected;
    };
    const std::vector<Case> cases = {
        {"none",
         {},
         {{"product.hasEarlierUserMessage", "false"}, {"product.earlierUserMessageLength", "0"}, {"product.hasEarlierAgentMessage", "false"}, {"product.earlierAgentMessageLength", "0"}, {"product.hasLastUserMessage", "false"}, {"product.lastUserMessageLength", "0"}, {"product.hasLastAgentMessage", "false"}, {"product.lastAgentMessageLength", "0"}}},
        {"one, its reply without fragments",
         {exchange("héllo", {})},
         {{"product.hasEarlierUserMessage", "false"}, {"product.hasLastUserMessage", "true"}, {"product.lastUserMessageLength", "5"}, {"product.hasLastAgentMessage", "true"}, {"product.lastAgentMessageLength", "0"}}},
        {"two",
         {exchange("ab", {"xyz", "12"}), exchange("q", {"reply"})},
         {{"product.hasEarlierUserMessage", "true"}, {"product.earlierUserMessageLength", "2"}, {"product.hasEarlierAgentMessage", "true"}, {"product.earlierAgentMessageLength", "5"}, {"product.lastUserMessageLength", "1"}, {"product.lastAgentMessageLength", "5"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const AgentChatProductRead read{"surface-1", 17, "draft 👍🏽",
                                        AgentChatSurfaceContextObservation(SurfaceContextReadState::proven({}), c.exchanges)};
        const auto fields = AgentChatPipelineSupport::productFields(read);
        EXPECT_EQ(fields.at("product.surfaceID"), "surface-1");
        EXPECT_EQ(fields.at("product.revisionId"), "17");
        EXPECT_EQ(fields.at("product.composeDraftLength"), "7");
        EXPECT_EQ(fields.size(), 11u);
        for (const auto& [key, value] : c.expected) EXPECT_EQ(fields.at(key), value) << key;
    }
}

}  // namespace
}  // namespace corvaline
