// The Codex runtime from its factory behind the router, beside the ChatGPT and Claude runtimes, on
// the simulated desktop: the Codex task composer of the OpenAI desktop app routed by the live
// route resolver, its transcript read off the main thread, the scripted engine's continuation
// offered, and Tab typing the accepted word. Then the router's pre-typing acquisition after a
// switch to the app.

#include "Application/Runtime/Pipeline/Router/RuntimePipelineRouter.h"
#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeApp.h"

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "Tests/Application/Runtime/Pipeline/Engine/ModelExecutorTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"
#include "Tests/Main/Settle.h"
#include "Tests/Main/SpinWait.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"
#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Tests/Application/Runtime/App/ForwardingRuntimeApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

const std::string kOpenAIDesktop = "com.openai.codex";
const std::string kClaude = "com.anthropic.claudefordesktop";
using Runtime = NativeAppRuntimeAdapter;

// The row's app, counting its contracts reads in flight so that the test can wait for the
// off-main ones without advancing virtual time under them.
class CountedCodex final : public testing::ForwardingRuntimeApp {
public:
    CountedCodex(std::shared_ptr<RuntimeApp> inner, std::shared_ptr<std::atomic<int>> inFlight)
        : ForwardingRuntimeApp(std::move(inner)), inFlight_(std::move(inFlight)) {}

    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override {
        ++*inFlight_;
        ContractsReadResult result = co_await ForwardingRuntimeApp::readContracts(std::move(root), revisionId);
        --*inFlight_;
        co_return result;
    }

private:
    std::shared_ptr<std::atomic<int>> inFlight_;
};

class CodexRuntimeRoadTest : public ::testing::Test {
protected:
    CodexRuntimeRoadTest() {
        desktop().reset();
        desktop().setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}},
                                              .visibleFrame = {{0, 0}, {1440, 875}},
                                              .backingScaleFactor = 2}});
        process = desktop().launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) /
                                   "Accessibility/OpenAIDesktop/codex-task-composer.json");
        desktop().activate(process);
        codex = countedCodex(resolver);
        chatGPT = chatGPTAdapter(resolver);
        adapters = {codex, chatGPT, NativeMacRuntimeSupport::runtimeAdapter(supportedApp("claude"), {.tabCaptureGate = gate})};
        router = std::make_shared<RuntimePipelineRouter>(adapters, gate);
        tap.emplace(*gate, process);
        tap->lease = gate->setOrderedInputDeliveryHandler([] { return std::shared_ptr<EventPostReplayAuthorization>(); },
                                                          delivery.handler(), [](const RuntimeOrderedInputBarrierResolution&) {});
        executor.runUntilIdle();
    }
    ~CodexRuntimeRoadTest() override {
        settle();
        router.reset();
        adapters.clear();
        codex.reset();
        chatGPT.reset();
        executor.runUntilIdle();
        desktop().reset();
    }
    static desktop::SimulatedDesktop& desktop() { return desktop::SimulatedDesktop::shared(); }

    std::shared_ptr<NativeAppRuntimeAdapter> countedCodex(std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver) {
        const SupportedApp& row = supportedApp("codex-desktop");
        const AppRuntimeInputs inputs{.tabCaptureGate = gate, .routeResolver = std::move(routeResolver)};
        auto assembly =
            NativeMacRuntimeSupport::assemble(row, std::make_shared<CountedCodex>(row.makeApp(row, inputs), readsInFlight), gate);
        codexEngine = assembly.engine;
        return NativeAppRuntimeAdapter::make(std::move(assembly.arguments));
    }
    std::shared_ptr<RuntimeAdapter> chatGPTAdapter(std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver) {
        return NativeMacRuntimeSupport::runtimeAdapter(supportedApp("chatgpt-desktop"),
                                                       {.tabCaptureGate = gate, .routeResolver = std::move(routeResolver)});
    }

    // Ready work, the off-main reads it waits for, then the timers of the next second.
    void pump() {
        executor.runUntilIdle();
        while (readsInFlight->load() > 0) {
            ASSERT_TRUE(testing::spinUntil(
                [&] {
                    executor.runUntilIdle();
                    return readsInFlight->load() == 0 || executor.hasReadyJobs();
                },
                "the off-main contracts read delivered"));
            executor.runUntilIdle();
        }
    }
    void settle() {
        ASSERT_TRUE(testing::settle(executor, std::chrono::seconds(1), [&] {
            pump();
            return !HasFatalFailure();
        })) << "the work never settled";
    }
    void run(std::function<Async<void>()> operation) {
        auto task = Task<void>::start(std::move(operation));
        for (int turns = 0; turns < 1000 && !task.isFinished(); ++turns) {
            pump();
            if (!task.isFinished() && !executor.advanceToNextTimer()) break;
        }
        ASSERT_TRUE(task.isFinished()) << "the operation never ended";
        settle();
    }
    RuntimeSurfaceProofRefresh refresh(RuntimeSurfaceProofRefreshReason reason, bool pretyping,
                                       std::string bundle = kOpenAIDesktop) const {
        return RuntimeSurfaceProofRefresh(reason, RuntimeSurfaceProofRefreshOrigin::independent(), std::move(bundle),
                                          process, false, pretyping, std::nullopt, std::nullopt, std::nullopt);
    }
    KeystrokeEvent typed(char c) {
        KeystrokeEvent key = tap->character(c);
        key.hostFocusBoundarySnapshot = HostFocusBoundaryCaptureFence::snapshot(process);
        return key;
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
    std::shared_ptr<std::atomic<int>> readsInFlight = std::make_shared<std::atomic<int>>(0);
    int32_t process = 0;
    testing::RecordingDelivery delivery;
    std::optional<testing::FakeTap> tap;
    std::shared_ptr<NativeAppRuntimeAdapter> codex;
    std::shared_ptr<RuntimeAdapter> chatGPT;
    std::shared_ptr<AutocompletePipeline> codexEngine;
    std::vector<std::shared_ptr<RuntimeAdapter>> adapters;
    std::shared_ptr<RuntimePipelineRouter> router;
};

TEST_F(CodexRuntimeRoadTest, TheTaskComposerReachesOnlyCodexAndTabTypesTheAcceptedWord) {
    const KeystrokeEvent key = typed('x');
    EXPECT_EQ(codex->routingDecision(key, kOpenAIDesktop), RuntimeAdapterRoutingDecision::handle);
    EXPECT_EQ(chatGPT->routingDecision(key, kOpenAIDesktop), RuntimeAdapterRoutingDecision::skip);

    backend->enqueue({.prefixes = {" for it", " for it now"}});
    run([this]() { return router->refreshSurfaceProof(refresh(RuntimeSurfaceProofRefreshReason::appSwitch, false)); });
    auto idle = Task<void>::start([pipeline = codexEngine]() -> Async<void> {
        co_await pipeline->waitForModelIdle();
    });
    run([idle]() -> Async<void> { co_await idle.value(); });
    ASSERT_TRUE(gate->hasVisibleAcceptance(process)) << "no suggestion is offered";
    EXPECT_TRUE(gate->isPublisherActive("codex.nativeMac"));
    EXPECT_FALSE(gate->isPublisherActive("chatgpt.unifiedDesktop.nativeMac"));

    const std::string before = composerText();
    const KeystrokeEvent tab = tap->tab();
    ASSERT_EQ(tap->press(tab), KeystrokeEventDisposition::consumeAndEmit) << "the gate takes the Tab";
    run([this, tab]() { return router->handle(tab, std::nullopt, kOpenAIDesktop); });
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    settle();
    EXPECT_EQ(composerText(), before + " for");
}

// The initial wait is the input gateway's (it asks the router); the retry is the router's own.
TEST_F(CodexRuntimeRoadTest, APretypingSwitchIntoTheAppWaitsAndRetriesATransientRouteOnce) {
    EXPECT_EQ(router->pretypingSurfaceAcquisitionDelayNanoseconds(refresh(RuntimeSurfaceProofRefreshReason::appSwitch, true)),
              80'000'000u);
    EXPECT_EQ(router->pretypingSurfaceAcquisitionDelayNanoseconds(
                  refresh(RuntimeSurfaceProofRefreshReason::mouseFocusChanged, true)),
              0u);
    EXPECT_EQ(router->pretypingSurfaceAcquisitionDelayNanoseconds(
                  refresh(RuntimeSurfaceProofRefreshReason::appSwitch, true, kClaude)),
              0u);
    for (const auto& adapter : adapters) {
        if (!adapter->canHandle(kClaude)) continue;
        EXPECT_EQ(adapter->routingDecision(typed('a'), kClaude), RuntimeAdapterRoutingDecision::deferToBundleMatch);
        EXPECT_EQ(adapter->pretypingRouteAcquisitionState(refresh(RuntimeSurfaceProofRefreshReason::appSwitch, true, kClaude)),
                  RuntimePretypingRouteAcquisitionState::notApplicable);
        EXPECT_EQ(adapter->pretypingRouteAcquisitionRetryDelayNanoseconds(
                      refresh(RuntimeSurfaceProofRefreshReason::appSwitch, true, kClaude)),
                  0u);
    }

    const auto transient = OpenAIDesktopRouteProbe(
        OpenAIDesktopSurfaceRoute::unsupported,
        OpenAIDesktopRouteAcquisitionDisposition::transientlyUnavailable(
            OpenAIDesktopTransientRouteUnavailabilityReason::focusedWindowMissing),
        nullptr, std::nullopt);
    const auto codexRoute = OpenAIDesktopRouteProbe(OpenAIDesktopSurfaceRoute::codex,
                                                    OpenAIDesktopRouteAcquisitionDisposition::available(), nullptr,
                                                    std::nullopt);
    const struct {
        const char* what;
        std::vector<OpenAIDesktopRouteProbe> probes;
        bool reachesCodex;
    } cases[] = {
        {"the route appears for the retry", {transient, codexRoute}, true},
        {"still transient: no second retry", {transient, transient, codexRoute}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::deque<OpenAIDesktopRouteProbe> script(c.probes.begin(), c.probes.end());
        std::vector<uint64_t> probedAt;
        auto scripted = std::make_shared<OpenAIDesktopRuntimeRouteResolver>(
            [&](int32_t, OpenAIDesktopRouteReadIntent) {
                probedAt.push_back(Clock::uptimeNanoseconds());
                OpenAIDesktopRouteProbe next = script.front();
                if (script.size() > 1) script.pop_front();
                return next;
            },
            [](int32_t, OpenAIDesktopSurfaceRoute, const OpenAIDesktopRouteFocusToken&) {
                return OpenAIDesktopCachedFocusValidation::invalid();
            });
        auto scriptedCodex = countedCodex(scripted);
        auto scriptedRouter = std::make_shared<RuntimePipelineRouter>(
            std::vector<std::shared_ptr<RuntimeAdapter>>{scriptedCodex, chatGPTAdapter(scripted)}, gate);
        run([scriptedRouter, request = refresh(RuntimeSurfaceProofRefreshReason::appSwitch, true)]() {
            return scriptedRouter->refreshSurfaceProof(request);
        });
        // Each attempt is asked by both adapters and probed once.
        ASSERT_EQ(probedAt.size(), 2u);
        EXPECT_EQ(probedAt[1] - probedAt[0], 80'000'000u);
        EXPECT_EQ(gate->isPublisherActive("codex.nativeMac"), c.reachesCodex);
        scriptedRouter.reset();
        settle();
    }
}

}  // namespace
}  // namespace corvaline
