// Google Docs in Chrome and in Safari from their factories behind the router, on the simulated
// desktop with the browsers' Docs pages and the scripted model: the suggestion shows at the
// caret, Tab types it (keystrokes in Chrome, a paste in Safari that gives the pasteboard back),
// and the page is read again once the browser settled the text.

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/Router/RuntimePipelineRouter.h"
#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "SurfaceAdapters/Browser/BrowserHostObservationProvider.h"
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

using Decision = RuntimeAdapterRoutingDecision;
using Reason = RuntimeSurfaceProofRefreshReason;

std::filesystem::path fixture(std::string_view name) {
    return std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" / "GoogleDocs" / name;
}

// A Docs row's runtime as the entry builds it.
std::shared_ptr<NativeAppRuntimeAdapter> docsRuntime(std::string_view appID, const std::shared_ptr<RuntimeTabCaptureGate>& gate) {
    return std::static_pointer_cast<NativeAppRuntimeAdapter>(
        NativeMacRuntimeSupport::runtimeAdapter(supportedApp(appID), {.tabCaptureGate = gate}));
}

class GoogleDocsRuntimeRoadTest : public ::testing::TestWithParam<GoogleDocsBrowserKind> {
protected:
    GoogleDocsRuntimeRoadTest() {
        desktop().reset();
        BrowserHostObservationProvider::resetChromiumActivationState();
        desktop().setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}},
                                              .visibleFrame = {{0, 0}, {1440, 875}},
                                              .backingScaleFactor = 2}});
        // The document ends the Docs readers prove placements on, in pages that follow the text.
        process = desktop().launch(fixture(inChrome() ? "Chrome/live-document-end.json" : "Safari/live-document-end.json"));
        desktop().activate(process);
        adapters = {chromeRuntime, safariRuntime};
        router = std::make_shared<RuntimePipelineRouter>(adapters, gate);
        tap.emplace(*gate, process);
        tap->lease = gate->setOrderedInputDeliveryHandler([] { return std::shared_ptr<EventPostReplayAuthorization>(); },
                                                          delivery.handler(), [](const RuntimeOrderedInputBarrierResolution&) {});
        executor.runUntilIdle();
    }
    ~GoogleDocsRuntimeRoadTest() override {
        executor.runUntilIdle();
        router.reset();
        adapters.clear();
        chrome.reset();
        safari.reset();
        chromeRuntime.reset();
        safariRuntime.reset();
        executor.runUntilIdle();
        BrowserHostObservationProvider::resetChromiumActivationState();
        desktop().reset();
    }
    static desktop::SimulatedDesktop& desktop() { return desktop::SimulatedDesktop::shared(); }
    std::shared_ptr<ax::SimulatedAccessibilityHost> host() const { return desktop().accessibility(); }
    static bool inChrome() { return GetParam() == GoogleDocsBrowserKind::chrome; }
    const std::string& bundle() const { return inChrome() ? chromeBundle : safariBundle; }
    std::shared_ptr<GoogleDocsRuntimeCoordinator> adapter() const {
        if (inChrome()) return chrome;
        return safari;
    }
    std::string textElement() const { return inChrome() ? "text-target" : "text-area"; }

    void settle() { ASSERT_TRUE(testing::settle(executor)) << "the work never settled"; }
    void run(std::function<Async<void>()> operation) {
        auto task = Task<void>::start(std::move(operation));
        ASSERT_TRUE(model_executor_testing::drive(executor, task)) << "the operation never ended";
        settle();
    }
    RuntimeSurfaceProofRefresh refresh(Reason reason) const {
        return RuntimeSurfaceProofRefresh(reason, RuntimeSurfaceProofRefreshOrigin::independent(), bundle(), process, false,
                                          false, std::nullopt, std::nullopt, std::nullopt);
    }
    void showSuggestion(std::vector<std::string> prefixes) {
        backend->enqueue({.prefixes = std::move(prefixes)});
        run([this]() { return router->refreshSurfaceProof(refresh(Reason::appSwitch)); });
        auto idle = Task<void>::start([pipeline = std::dynamic_pointer_cast<AutocompletePipeline>((inChrome() ? chromeRuntime : safariRuntime)->engine())]() -> Async<void> {
            co_await pipeline->waitForModelIdle();
        });
        ASSERT_TRUE(model_executor_testing::drive(executor, idle));
        settle();
        ASSERT_TRUE(gate->hasVisibleAcceptance(process)) << "no suggestion is offered";
    }
    void acceptWithTab() {
        const KeystrokeEvent tab = tap->tab();
        ASSERT_EQ(tap->press(tab), KeystrokeEventDisposition::consumeAndEmit) << "the gate takes the Tab";
        run([this, tab]() { return router->handle(tab, std::nullopt, bundle()); });
        ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        settle();
    }
    // The text of the key-downs this process posted to the browser.
    std::string typedText() const {
        std::string text;
        for (const auto& posting : eventservices::SimulatedInputSystem::shared().postings()) {
            if (posting.event.type() != eventservices::EventType::keyDown) continue;
            for (const char16_t unit : posting.event.unicodeString()) text.push_back(static_cast<char>(unit));
        }
        return text;
    }
    bool pasteboardHeld(const std::string& text) const {
        for (const desktop::PasteboardWrite& write : desktop().pasteboardWrites()) {
            for (const desktop::PasteboardItem& item : write.items) {
                if (item.string() == text) return true;
            }
        }
        return false;
    }
    std::string documentText() const {
        std::string text;
        host()->modifyElement(process, textElement(), [&](ax::SimulatedElement& element) {
            text = ax::SimulatedTextField::of(element)->text();
        });
        return text;
    }
    std::optional<std::string> activeAdapter() const {
        const auto& ownership = router->activeAdapterOwnership();
        return ownership ? std::optional(ownership->adapterID) : std::nullopt;
    }

    const std::string chromeBundle = "com.google.Chrome";
    const std::string safariBundle = "com.apple.Safari";
    TestExecutor executor;
    std::shared_ptr<ScriptedInferenceBackend> backend = ScriptedInferenceBackend::make();
    model_executor_testing::SelectedEngine selected{executor, InferenceEngine::make(backend)};
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    int32_t process = 0;
    testing::RecordingDelivery delivery;
    std::optional<testing::FakeTap> tap;
    std::shared_ptr<NativeAppRuntimeAdapter> chromeRuntime = docsRuntime("google-docs-chrome", gate);
    std::shared_ptr<NativeAppRuntimeAdapter> safariRuntime = docsRuntime("google-docs-safari", gate);
    // The Docs apps the runtimes serve.
    std::shared_ptr<GoogleDocsRuntimeCoordinator> chrome = std::static_pointer_cast<GoogleDocsRuntimeCoordinator>(chromeRuntime->app());
    std::shared_ptr<GoogleDocsRuntimeCoordinator> safari = std::static_pointer_cast<GoogleDocsRuntimeCoordinator>(safariRuntime->app());
    std::vector<std::shared_ptr<RuntimeAdapter>> adapters;
    std::shared_ptr<RuntimePipelineRouter> router;
};

TEST_P(GoogleDocsRuntimeRoadTest, TabTypesTheSuggestionIntoTheDocumentAndRereadsIt) {
    desktop::Pasteboard::general()->setString("copied earlier");
    const std::string before = documentText();
    const size_t end = before.rfind(inChrome() ? "\n\n" : "\n");
    showSuggestion({" for the launch", " for the team"});
    EXPECT_EQ(activeAdapter(), inChrome() ? "googleDocs.chrome" : "googleDocs.safari");
    host()->clearRequests();
    acceptWithTab();
    if (inChrome()) {
        EXPECT_NE(typedText().find(" for"), std::string::npos) << "Chrome types the accepted word as keys";
    } else {
        EXPECT_TRUE(pasteboardHeld(" for")) << "Safari pastes the accepted word";
    }
    EXPECT_EQ(desktop::Pasteboard::general()->string(), "copied earlier") << "the user's pasteboard came back";
    EXPECT_EQ(documentText(), before.substr(0, end) + " for" + before.substr(end)) << "the document reads back the word";
    EXPECT_GT(host()->requestCount(textElement(), "AXValue"), 0u) << "the document was not read again";
}

TEST_P(GoogleDocsRuntimeRoadTest, AnotherPageOfTheBrowserIsNotClaimed) {
    showSuggestion({" for the launch"});
    // The tab moves on to the documents list.
    host()->setAttribute(process, "web-area", "AXURL", ax::Answer::of(ax::Value::url("https://docs.google.com/document/u/0/")));
    host()->setAttribute(process, "address", "AXValue", ax::Answer::of(ax::Value::string("docs.google.com/document/u/0/")));
    const RuntimeBrowserRouteSnapshot snapshot{.observation = BrowserHostObservationProvider::observe(process, bundle())};
    EXPECT_EQ(adapter()->routingDecision(tap->character('x'), bundle(), snapshot), Decision::skip);
    EXPECT_FALSE(adapter()->routeCache().contains(process)) << "the documents list is no Docs document";
    // A key of another process is not even offered to the coordinator.
    EXPECT_EQ(adapter()->routingDecision(tap->keystroke(KeystrokeType::character("x"), 7, std::string("x"), {}, false, process + 1),
                                         bundle(), snapshot),
              Decision::skip);
}

class GoogleDocsChromeRoadTest : public GoogleDocsRuntimeRoadTest {};

TEST_P(GoogleDocsChromeRoadTest, EnterEndsTheDocsScope) {
    showSuggestion({" for the launch"});
    const uint64_t before = chrome->focusBoundaryResetGeneration();
    const KeystrokeEvent enter = tap->keystroke(KeystrokeType::enter(), 36, std::string("\r"));
    run([this, enter]() { return router->handle(enter, std::nullopt, bundle()); });
    EXPECT_EQ(chrome->focusBoundaryResetGeneration(), before + 1);
    EXPECT_FALSE(chrome->focusBoundaryResetIsPending());
    EXPECT_FALSE(gate->hasVisibleAcceptance(process));
}

// The typed character reaches the page, which moves its caret; the rest of the suggestion is
// drawn from there.
TEST_P(GoogleDocsRuntimeRoadTest, TypingAlongKeepsTheSuggestionAtTheCaret) {
    showSuggestion({" for the launch", " for the team"});
    const KeystrokeEvent key = tap->character(' ');
    host()->modifyElement(process, textElement(), [](ax::SimulatedElement& element) {
        ax::SimulatedTextField::of(element)->replaceSelection(" ");
    });
    auto typed = Task<void>::start([this, key]() { return router->handle(key, std::nullopt, bundle()); });
    ASSERT_TRUE(model_executor_testing::drive(executor, typed));
    settle();
    EXPECT_TRUE(gate->hasVisibleAcceptance(process)) << "the typed character matched the suggestion";
    const auto panels = desktop().visiblePanels();
    ASSERT_FALSE(panels.empty()) << "no ghost text on screen";
    // The rest after the typed space, as much of it as the line shows.
    EXPECT_TRUE(std::string_view("for the launch").starts_with(panels.back().content.text) &&
                panels.back().content.text.starts_with("for"))
        << panels.back().content.text;
    const auto caret = host()->storedAttribute(process, "caret", "AXPosition");
    ASSERT_TRUE(caret && caret->value && caret->value->unpackPoint());
    EXPECT_NEAR(panels.back().frame.origin.x, caret->value->unpackPoint()->x, 0.5) << "the ghost text stays at the caret";
}

INSTANTIATE_TEST_SUITE_P(Chrome, GoogleDocsChromeRoadTest, ::testing::Values(GoogleDocsBrowserKind::chrome));

INSTANTIATE_TEST_SUITE_P(Browsers, GoogleDocsRuntimeRoadTest,
                         ::testing::Values(GoogleDocsBrowserKind::chrome, GoogleDocsBrowserKind::safari),
                         [](const auto& info) { return std::string(info.param == GoogleDocsBrowserKind::chrome ? "Chrome" : "Safari"); });

}  // namespace
}  // namespace corvaline
