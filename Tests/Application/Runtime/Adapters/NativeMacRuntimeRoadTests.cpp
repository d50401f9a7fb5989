// The six native-app runtimes from their factories behind the router, on the simulated desktop:
// the Slack fixture read, the scripted engine's continuation offered, and each bundle reaching
// only its own runtime.

#include "Application/Runtime/Pipeline/Router/RuntimePipelineRouter.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Application/Services/Productivity/AcceptedSuggestionUsageRecorder.h"
#include "Application/UI/State/AppState.h"
#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "Tests/Application/Runtime/App/ForwardingRuntimeApp.h"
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

const std::string kSlackBundle = "com.tinyspeck.slackmacgap";

// The app with its two reads counted.
class CountedReads final : public testing::ForwardingRuntimeApp {
public:
    CountedReads(std::shared_ptr<RuntimeApp> inner, int& contractsReads, int& surfaceReads)
        : ForwardingRuntimeApp(std::move(inner)), contractsReads_(contractsReads), surfaceReads_(surfaceReads) {}

    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override {
        ++contractsReads_;
        return ForwardingRuntimeApp::readContracts(std::move(root), revisionId);
    }
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                uint64_t revisionId) override {
        ++surfaceReads_;
        return ForwardingRuntimeApp::readSuggestionSurface(root, revisionId);
    }

private:
    int& contractsReads_;
    int& surfaceReads_;
};

class NativeMacRuntimeRoadTest : public ::testing::Test {
protected:
    NativeMacRuntimeRoadTest() {
        desktop().reset();
        desktop().setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}},
                                              .visibleFrame = {{0, 0}, {1440, 875}},
                                              .backingScaleFactor = 2}});
        process = desktop().launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility/Slack/channel-compose.json");
        desktop().activate(process);
        // The services the entry has the runtimes report to.
        const AppRuntimeInputs inputs{.tabCaptureGate = gate,
                                      .telemetry = {.autocomplete = ProductAnalyticsService::shared(),
                                                    .acceptedSuggestionUsage = AcceptedSuggestionUsageRecorder::shared()}};
        // Slack as live() builds it for the entry, with its two readers counted.
        const SupportedApp& row = supportedApp("slack");
        auto assembly = NativeMacRuntimeSupport::assemble(
            row, std::make_shared<CountedReads>(row.makeApp(row, inputs), contractsReads, surfaceReads), gate, inputs.telemetry);
        slack = NativeAppRuntimeAdapter::make(std::move(assembly.arguments));
        slackEngine = assembly.engine;
        adapters = {slack,
                    NativeMacRuntimeSupport::runtimeAdapter(supportedApp("teams"), inputs),
                    NativeMacRuntimeSupport::runtimeAdapter(supportedApp("messages"), inputs),
                    NativeMacRuntimeSupport::runtimeAdapter(supportedApp("notes"), inputs),
                    NativeMacRuntimeSupport::runtimeAdapter(supportedApp("outlook"), inputs),
                    NativeMacRuntimeSupport::runtimeAdapter(supportedApp("whatsapp"), inputs)};
        router = std::make_shared<RuntimePipelineRouter>(adapters, gate);
        tap.emplace(*gate, process);
        tap->lease = gate->setOrderedInputDeliveryHandler([] { return std::shared_ptr<EventPostReplayAuthorization>(); },
                                                          delivery.handler(), [](const RuntimeOrderedInputBarrierResolution&) {});
        executor.runUntilIdle();
    }
    ~NativeMacRuntimeRoadTest() override {
        executor.runUntilIdle();
        router.reset();
        adapters.clear();
        slack.reset();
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
        return RuntimeSurfaceProofRefresh(RuntimeSurfaceProofRefreshReason::appSwitch, RuntimeSurfaceProofRefreshOrigin::independent(),
                                          std::move(bundle), process, false, false, std::nullopt, std::nullopt, std::nullopt);
    }

    // The Slack field read and the engine's continuation on screen.
    void showSuggestion() {
        backend->enqueue({.prefixes = {" tomorrow", " tomorrow morning"}});
        run([this]() { return router->refreshSurfaceProof(refresh(kSlackBundle)); });
        auto idle = Task<void>::start([pipeline = slackEngine]() -> Async<void> {
            co_await pipeline->waitForModelIdle();
        });
        ASSERT_TRUE(model_executor_testing::drive(executor, idle));
        settle();
        ASSERT_TRUE(gate->hasVisibleAcceptance(process)) << "no suggestion is offered";
    }
    size_t requests() const { return desktop().accessibility()->requests().size(); }

    TestExecutor executor;
    std::shared_ptr<ScriptedInferenceBackend> backend = ScriptedInferenceBackend::make();
    model_executor_testing::SelectedEngine selected{executor, InferenceEngine::make(backend)};
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    int32_t process = 0;
    testing::RecordingDelivery delivery;
    std::optional<testing::FakeTap> tap;
    int contractsReads = 0;
    int surfaceReads = 0;
    std::shared_ptr<NativeAppRuntimeAdapter> slack;
    std::shared_ptr<AutocompletePipeline> slackEngine;
    std::vector<std::shared_ptr<RuntimeAdapter>> adapters;
    std::shared_ptr<RuntimePipelineRouter> router;
};

TEST_F(NativeMacRuntimeRoadTest, ARefreshForSlackReadsTheFixtureAndOffersTheContinuation) {
    const size_t before = requests();
    showSuggestion();
    EXPECT_GT(requests(), before);
    EXPECT_EQ(slack->activeProcessIdentifier(), process);
    EXPECT_TRUE(gate->isPublisherActive("slack.nativeMac"));
}

// The key is projected onto the suggestion on screen without a full read of the field.
TEST_F(NativeMacRuntimeRoadTest, ATypedCharacterIsProjectedWithoutAReadUntilTheCoalescedRefresh) {
    showSuggestion();
    KeystrokeEvent key;
    key.targetProcessIdentifier = process;
    key.keyCode = 49;
    key.characters = " ";
    key.type = KeystrokeType::character(" ");
    const int before = contractsReads;
    auto typed = Task<void>::start([this, key]() -> Async<void> { co_await router->handle(key, std::nullopt, kSlackBundle); });
    executor.runUntilIdle();
    ASSERT_TRUE(typed.isFinished());
    EXPECT_EQ(contractsReads, before);
    EXPECT_TRUE(gate->hasVisibleAcceptance(process)) << "the projection keeps the suggestion";
    const auto proof = slack->engine()->currentSurfaceProof();
    ASSERT_TRUE(proof.has_value());
    EXPECT_EQ(proof->proofKind, SuggestionSurfaceProofKind::projected);
    EXPECT_EQ(proof->draft, slack->engine()->currentSurfaceProof()->projectionBaseDraft.value_or("") + " ");
}

std::string composeText(int32_t process) {
    std::string text;
    desktop::SimulatedDesktop::shared().accessibility()->modifyElement(process, "compose", [&](ax::SimulatedElement& compose) {
        if (const auto* field = ax::SimulatedTextField::of(compose)) text = field->text();
    });
    return text;
}

// Tab, captured by the gate for the suggestion on screen, types its first word into Slack's field,
// and the process's recorder counts one acceptance.
TEST_F(NativeMacRuntimeRoadTest, ACapturedTabTypesTheAcceptedWordIntoTheField) {
    auto appState = std::make_shared<AppState>();
    AcceptedSuggestionUsageRecorder::shared()->attach(appState);
    struct Detach {
        ~Detach() { AcceptedSuggestionUsageRecorder::shared()->attach({}); }
    } detach;
    showSuggestion();
    const std::string before = composeText(process);
    const KeystrokeEvent tab = tap->tab();
    ASSERT_EQ(tap->press(tab), KeystrokeEventDisposition::consumeAndEmit) << "the gate takes the Tab";
    run([this, tab]() { return router->handle(tab, std::nullopt, kSlackBundle); });
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    settle();
    EXPECT_EQ(composeText(process), before + " tomorrow");
    EXPECT_EQ(appState->suggestionsAccepted().value(), 1);
}

TEST_F(NativeMacRuntimeRoadTest, EveryBundleReachesOnlyItsRuntime) {
    for (const char* stranger : {"com.microsoft.teams", "COM.TINYSPECK.SLACKMACGAP"}) {
        run([this, stranger]() { return router->refreshSurfaceProof(refresh(stranger)); });
        for (const auto& adapter : adapters) EXPECT_FALSE(gate->isPublisherActive(adapter->runtimeAdapterID())) << stranger;
    }
    const std::vector<std::pair<std::string, std::string>> owners{
        {"com.microsoft.teams2", "teams.nativeMac"}, {"com.apple.MobileSMS", "messages.nativeMac"}, {"com.apple.Notes", "notes.nativeMac"}, {"com.microsoft.Outlook", "outlook.nativeMac"}, {"net.whatsapp.WhatsApp", "whatsapp.nativeMac"}, {kSlackBundle, "slack.nativeMac"}};
    for (const auto& [bundle, owner] : owners) {
        run([this, bundle = bundle]() { return router->refreshSurfaceProof(refresh(bundle)); });
        for (const auto& adapter : adapters) {
            EXPECT_EQ(gate->isPublisherActive(adapter->runtimeAdapterID()), adapter->runtimeAdapterID() == owner) << bundle;
        }
    }
}

}  // namespace
}  // namespace corvaline
