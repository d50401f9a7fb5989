// ChatGPT and Gmail in the browsers, from their factories behind the router, on one Chrome whose
// selected tab switches between a ChatGPT composer and a Gmail compose body: each product claims
// only its own page in its own browser process, every read goes through the page the router
// bound, a reset empties that binding, and each tab shows its suggestion and types it on Tab.

#include "Application/Runtime/Pipeline/Router/RuntimePipelineRouter.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Apps/Gmail/Runtime/GmailBrowserRuntimeApp.h"
#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTBrowserRuntimeApp.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"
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
using Readiness = SuggestionKeystrokeProjectionDisplayReadiness;

const std::string chrome = "com.google.Chrome";
const std::string safari = "com.apple.Safari";

std::filesystem::path fixture(std::string_view name) {
    return std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" / name;
}

using Adapter = NativeAppRuntimeAdapter;

// A browser row's runtime as the entry builds it.
std::shared_ptr<Adapter> browserAdapter(std::string_view appID, const std::shared_ptr<RuntimeTabCaptureGate>& gate) {
    return std::static_pointer_cast<Adapter>(NativeMacRuntimeSupport::runtimeAdapter(supportedApp(appID), {.tabCaptureGate = gate}));
}

// The page binding the runtime's browser app reads through.
const std::shared_ptr<BrowserHostObservationBinding>& binding(const std::shared_ptr<Adapter>& adapter) {
    return std::static_pointer_cast<BrowserPageApp>(adapter->app())->browserHostObservationBinding();
}

class BrowserRuntimeAdaptersTest : public ::testing::Test {
protected:
    enum class Tab { chatGPT,
                     gmail };

    BrowserRuntimeAdaptersTest() {
        desktop().reset();
        BrowserHostObservationProvider::resetChromiumActivationState();
        desktop().setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}},
                                              .visibleFrame = {{0, 0}, {1440, 875}},
                                              .backingScaleFactor = 2}});
        process = desktop().launch(fixture("Chrome/chatgpt-and-gmail-tabs.json"));
        desktop().activate(process);
        adapters = {chatGPT, gmail, chatGPTSafari, gmailSafari};
        router = std::make_shared<RuntimePipelineRouter>(adapters, gate);
        tap.emplace(*gate, process);
        tap->lease = gate->setOrderedInputDeliveryHandler([] { return std::shared_ptr<EventPostReplayAuthorization>(); },
                                                          delivery.handler(), [](const RuntimeOrderedInputBarrierResolution&) {});
        executor.runUntilIdle();
    }
    ~BrowserRuntimeAdaptersTest() override {
        executor.runUntilIdle();
        router.reset();
        adapters.clear();
        chatGPT.reset();
        gmail.reset();
        chatGPTSafari.reset();
        gmailSafari.reset();
        executor.runUntilIdle();
        BrowserHostObservationProvider::resetChromiumActivationState();
        desktop().reset();
    }
    static desktop::SimulatedDesktop& desktop() { return desktop::SimulatedDesktop::shared(); }
    std::shared_ptr<ax::SimulatedAccessibilityHost> host() const { return desktop().accessibility(); }

    // What the browser does when the user picks a tab: the tab strip, the address field, the
    // window title and the keyboard focus follow.
    void select(Tab tab) {
        const bool toGmail = tab == Tab::gmail;
        host()->setAttribute(process, "chatgpt-tab", "AXValue", ax::Answer::of(ax::Value::boolean(!toGmail)));
        host()->setAttribute(process, "gmail-tab", "AXValue", ax::Answer::of(ax::Value::boolean(toGmail)));
        host()->setAttribute(process, "address", "AXValue",
                             ax::Answer::of(ax::Value::string(toGmail ? "mail.google.com/mail/u/0/#inbox?compose=new"
                                                                      : "chatgpt.com/c/picnic")));
        host()->setAttribute(process, "window", "AXTitle",
                             ax::Answer::of(ax::Value::string(toGmail ? "New Message - Gmail - Google Chrome"
                                                                      : "Picnic plans - Google Chrome")));
        desktop().focus(process, toGmail ? "body" : "composer");
    }
    void setPageURL(std::string_view page, std::string url) {
        host()->setAttribute(process, page, "AXURL", ax::Answer::of(ax::Value::url(std::move(url))));
    }
    RuntimeBrowserRouteSnapshot observe(const std::string& bundle = chrome) const {
        return RuntimeBrowserRouteSnapshot{.observation = BrowserHostObservationProvider::observe(process, bundle)};
    }

    void settle() { ASSERT_TRUE(testing::settle(executor)) << "the work never settled"; }
    void run(std::function<Async<void>()> operation) {
        auto task = Task<void>::start(std::move(operation));
        ASSERT_TRUE(model_executor_testing::drive(executor, task)) << "the operation never ended";
        settle();
    }
    static RuntimeSurfaceProofRefresh refresh(Reason reason, std::optional<int32_t> target, bool pretyping = false,
                                              const std::string& bundle = chrome, bool allowsActivation = false) {
        return RuntimeSurfaceProofRefresh(reason, RuntimeSurfaceProofRefreshOrigin::independent(), bundle, target,
                                          allowsActivation, pretyping, std::nullopt, std::nullopt, std::nullopt);
    }
    // The user clicks another tab: the gateway sees the focus move and asks for a fresh read.
    void switchTo(Tab tab) {
        select(tab);
        run([this]() { return router->refreshSurfaceProof(refresh(Reason::mouseFocusChanged, process, false, chrome, true)); });
    }
    PointerEventObservation pointer(std::optional<int32_t> target) const {
        return PointerEventObservation(PointerEventPhase::down, target, PointerEventButton::primary, false, 1, 0, 7,
                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
    void type(char character) {
        const KeystrokeEvent key = tap->character(character);
        run([this, key]() { return router->handle(key, std::nullopt, chrome); });
    }
    std::optional<std::string> activeAdapter() const {
        const auto& ownership = router->activeAdapterOwnership();
        return ownership ? std::optional(ownership->adapterID) : std::nullopt;
    }
    void showSuggestion(const std::shared_ptr<Adapter>& adapter, std::vector<std::string> prefixes) {
        backend->enqueue({.prefixes = std::move(prefixes)});
        run([this]() { return router->refreshSurfaceProof(refresh(Reason::appSwitch, process)); });
        auto idle = Task<void>::start([pipeline = std::dynamic_pointer_cast<AutocompletePipeline>(adapter->engine())]() -> Async<void> {
            co_await pipeline->waitForModelIdle();
        });
        ASSERT_TRUE(model_executor_testing::drive(executor, idle));
        settle();
        ASSERT_TRUE(gate->hasVisibleAcceptance(process)) << "no suggestion is offered";
    }
    void acceptWithTab() {
        const KeystrokeEvent tab = tap->tab();
        ASSERT_EQ(tap->press(tab), KeystrokeEventDisposition::consumeAndEmit) << "the gate takes the Tab";
        run([this, tab]() { return router->handle(tab, std::nullopt, chrome); });
        ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        settle();
    }
    std::string fieldText(std::string_view element) const {
        std::string text;
        host()->modifyElement(process, element, [&](ax::SimulatedElement& field) {
            if (const auto* live = ax::SimulatedTextField::of(field)) text = live->text();
        });
        return text;
    }

    TestExecutor executor;
    std::shared_ptr<ScriptedInferenceBackend> backend = ScriptedInferenceBackend::make();
    model_executor_testing::SelectedEngine selected{executor, InferenceEngine::make(backend)};
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    int32_t process = 0;
    testing::RecordingDelivery delivery;
    std::optional<testing::FakeTap> tap;
    std::shared_ptr<Adapter> chatGPT = browserAdapter("chatgpt-chrome", gate);
    std::shared_ptr<Adapter> gmail = browserAdapter("gmail-chrome", gate);
    std::shared_ptr<Adapter> chatGPTSafari = browserAdapter("chatgpt-safari", gate);
    std::shared_ptr<Adapter> gmailSafari = browserAdapter("gmail-safari", gate);
    std::vector<std::shared_ptr<RuntimeAdapter>> adapters;
    std::shared_ptr<RuntimePipelineRouter> router;
};

TEST_F(BrowserRuntimeAdaptersTest, FactoriesPassEachBrowsersValues) {
    struct Case {
        std::string appID;
        std::string identifier;
        std::string bundle;
        std::string diagnosticNamespace;
    };
    const std::vector<Case> cases = {
        {"chatgpt-chrome", "chatgpt.chrome.browser", chrome, "chatgptChrome"},
        {"chatgpt-safari", "chatgpt.safari.browser", safari, "chatgptSafari"},
        {"gmail-chrome", "gmail.chrome.browser", chrome, "gmailChrome"},
        {"gmail-safari", "gmail.safari.browser", safari, "gmailSafari"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.identifier);
        const auto assembly = NativeMacRuntimeSupport::assemble(supportedApp(test.appID), {.tabCaptureGate = gate});
        const auto& arguments = assembly.arguments;
        EXPECT_EQ(arguments.runtimeAdapterID, test.identifier);
        EXPECT_EQ(arguments.appBundleId, test.bundle);
        EXPECT_EQ(arguments.diagnosticNamespace, test.diagnosticNamespace);
        EXPECT_EQ(assembly.engine->diagnosticAppBundleId(), test.bundle);
        EXPECT_EQ(arguments.refreshDelayNanoseconds, 0u);
        EXPECT_EQ(arguments.firstSurfaceAcquisitionRetryLimit, 2);
        EXPECT_EQ(arguments.bufferedTabRepeatAcceptancePolicy,
                  NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh);
        EXPECT_FALSE(arguments.activatesHostAccessibilityBridge);
        // Reads and output go through the page binding, over the process the runtime serves.
        const auto app = std::dynamic_pointer_cast<BrowserPageApp>(assembly.app);
        ASSERT_TRUE(app);
        EXPECT_TRUE(app->routesByBrowserPage());
        EXPECT_EQ(app->executorRootProvider()(), std::nullopt);
    }
    for (const auto& adapter : adapters) {
        EXPECT_EQ(adapter->canHandle(chrome), adapter == chatGPT || adapter == gmail) << adapter->runtimeAdapterID();
        EXPECT_FALSE(adapter->canHandle("com.google.chrome")) << "bundle identifiers compare case-sensitively";
        // A browser product is never chosen by bundle identifier alone.
        EXPECT_EQ(adapter->routingDecision(tap->character('a'), chrome), Decision::skip);
        EXPECT_EQ(adapter->routingDecision(refresh(Reason::appSwitch, process), chrome), Decision::skip);
        EXPECT_EQ(adapter->pretypingRouteAcquisitionState(refresh(Reason::appSwitch, process, true)),
                  RuntimePretypingRouteAcquisitionState::notApplicable);
    }
}

TEST_F(BrowserRuntimeAdaptersTest, EachProductHandlesOnlyItsOwnTabThroughTheRouter) {
    const auto onChatGPT = observe();
    EXPECT_EQ(chatGPT->routingDecision(tap->character('a'), chrome, onChatGPT), Decision::handle);
    EXPECT_EQ(gmail->routingDecision(tap->character('a'), chrome, onChatGPT), Decision::skip);
    type('a');
    EXPECT_EQ(activeAdapter(), "chatgpt.chrome.browser");
    ASSERT_TRUE(binding(chatGPT)->routeProof());
    EXPECT_EQ(binding(chatGPT)->routeProof()->url, "https://chatgpt.com/c/picnic");

    switchTo(Tab::gmail);
    const auto onGmail = observe();
    EXPECT_EQ(chatGPT->routingDecision(tap->character('b'), chrome, onGmail), Decision::skip);
    EXPECT_EQ(gmail->routingDecision(tap->character('b'), chrome, onGmail), Decision::handle);
    type('b');
    EXPECT_EQ(activeAdapter(), "gmail.chrome.browser");
    EXPECT_FALSE(binding(chatGPT)->observation()) << "only the routed product holds the page";
    ASSERT_TRUE(binding(gmail)->routeProof());
    EXPECT_EQ(binding(gmail)->routeProof()->url, "https://mail.google.com/mail/u/0/#inbox?compose=new");
}

TEST_F(BrowserRuntimeAdaptersTest, PagesAreClaimedByTheirWholeHost) {
    struct Case {
        Tab tab;
        std::string url;
        Decision chatGPTDecision;
        Decision gmailDecision;
    };
    const std::vector<Case> cases = {
        {Tab::chatGPT, "https://CHATGPT.com/c/picnic", Decision::handle, Decision::skip},
        {Tab::chatGPT, "https://Chat.OpenAI.com/", Decision::handle, Decision::skip},
        {Tab::chatGPT, "chatgpt.com/c/picnic", Decision::handle, Decision::skip},
        {Tab::chatGPT, "https://www.chatgpt.com/", Decision::skip, Decision::skip},
        {Tab::chatGPT, "https://chatgpt.com.example.org/", Decision::skip, Decision::skip},
        {Tab::chatGPT, "https://openai.com/chatgpt", Decision::skip, Decision::skip},
        {Tab::gmail, "https://Mail.Google.COM/mail/u/0/", Decision::skip, Decision::handle},
        {Tab::gmail, "mail.google.com/mail/u/0/", Decision::skip, Decision::handle},
        {Tab::gmail, "https://inbox.mail.google.com/", Decision::skip, Decision::skip},
        {Tab::gmail, "https://www.google.com/mail/", Decision::skip, Decision::skip},
        {Tab::gmail, "https://docs.google.com/document/d/plans/edit", Decision::skip, Decision::skip},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url);
        select(test.tab);
        setPageURL(test.tab == Tab::gmail ? "gmail-page" : "chatgpt-page", test.url);
        const auto snapshot = observe();
        const auto key = tap->character('a');
        EXPECT_EQ(chatGPT->routingDecision(key, chrome, snapshot), test.chatGPTDecision);
        EXPECT_EQ(gmail->routingDecision(key, chrome, snapshot), test.gmailDecision);
        EXPECT_EQ(chatGPT->routingDecision(refresh(Reason::caretMoved, process), chrome, snapshot), test.chatGPTDecision);
        EXPECT_EQ(gmail->routingDecision(pointer(process), chrome, snapshot), test.gmailDecision);
    }
    // A URL without a scheme is routed with "https://", and the adapter reads with that URL.
    select(Tab::chatGPT);
    setPageURL("chatgpt-page", "chatgpt.com/c/picnic");
    type('a');
    EXPECT_EQ(activeAdapter(), "chatgpt.chrome.browser");
    ASSERT_TRUE(binding(chatGPT)->routeProof());
    EXPECT_EQ(binding(chatGPT)->routeProof()->url, "https://chatgpt.com/c/picnic");
}

TEST_F(BrowserRuntimeAdaptersTest, AnUnreadablePageAnotherProcessOrAnotherBrowserIsSkipped) {
    const auto onChatGPT = observe();
    struct Case {
        std::string label;
        RuntimeBrowserRouteSnapshot snapshot;
        std::string bundle;
        std::optional<int32_t> eventProcess;
        std::shared_ptr<Adapter> adapter;
    };
    host()->modifyElement(process, "application",
                          [](ax::SimulatedElement& element) { element.attributes.erase("AXFocusedWindow"); });
    const auto unreadable = observe();
    ASSERT_FALSE(unreadable.isAvailable());
    host()->setAttribute(process, "application", "AXFocusedWindow",
                         ax::Answer::of(ax::Value::element(host()->element(process, "window"))));
    const std::vector<Case> cases = {
        {"the page cannot be read", unreadable, chrome, process, chatGPT},
        {"the key goes to another Chrome process", onChatGPT, chrome, process + 1, chatGPT},
        {"the key names no process", onChatGPT, chrome, std::nullopt, chatGPT},
        {"the page was observed for another browser", onChatGPT, safari, process, chatGPTSafari},
        {"Chrome's page offered to the Safari product", onChatGPT, chrome, process, chatGPTSafari},
        {"Gmail: the page cannot be read", unreadable, chrome, process, gmail},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        auto key = tap->character('a');
        key.targetProcessIdentifier = test.eventProcess;
        EXPECT_EQ(test.adapter->routingDecision(key, test.bundle, test.snapshot), Decision::skip);
        EXPECT_EQ(test.adapter->routingDecision(pointer(test.eventProcess), test.bundle, test.snapshot), Decision::skip);
        EXPECT_EQ(test.adapter->routingDecision(refresh(Reason::caretMoved, test.eventProcess, false, test.bundle),
                                                test.bundle, test.snapshot),
                  Decision::skip);
    }
    EXPECT_EQ(chatGPT->routingDecision(tap->character('a'), chrome, onChatGPT), Decision::handle);
}

TEST_F(BrowserRuntimeAdaptersTest, GmailProjectsEnterAsANewLineAndSuspendsTheDisplayChatGPTDoesNot) {
    const auto gmailApp = gmail->app();
    const auto chatGPTApp = chatGPT->app();
    using Flags = KeyboardModifierFlags;
    struct Case {
        std::string label;
        KeystrokeEvent key;
        bool gmailNewline;
    };
    const auto enter = [this](Flags modifiers) {
        return tap->keystroke(KeystrokeType::enter(), 36, std::string("\r"), modifiers);
    };
    const std::vector<Case> cases = {
        {"Enter", enter({}), true},
        {"Shift+Enter", enter(Flags::shift), true},
        {"Caps Lock, Shift and the keypad's Enter", enter(Flags::capsLock | Flags::shift | Flags::numericPad), true},
        {"Command+Enter", enter(Flags::command), false},
        {"Option+Shift+Enter", enter(Flags::option | Flags::shift), false},
        {"Control+Enter", enter(Flags::control), false},
        {"a letter", tap->character('a'), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(gmailApp->projectsEnterAsNewline(test.key), test.gmailNewline);
        EXPECT_EQ(gmailApp->projectedDisplayReadiness(test.key),
                  test.gmailNewline ? Readiness::suspendUntilLiveProof : Readiness::preserveCurrent);
        EXPECT_FALSE(chatGPTApp->projectsEnterAsNewline(test.key));
        EXPECT_EQ(chatGPTApp->projectedDisplayReadiness(test.key), Readiness::preserveCurrent);
    }
}

TEST_F(BrowserRuntimeAdaptersTest, ChatGPTWaitsEightyMillisecondsAfterAnAppSwitchGmailNever) {
    const auto acquisition = refresh(Reason::appSwitch, process, true);
    for (const auto& adapter : {chatGPT, chatGPTSafari}) {
        EXPECT_EQ(adapter->pretypingSurfaceAcquisitionDelayNanoseconds(acquisition), 80'000'000u);
        EXPECT_EQ(adapter->pretypingRouteAcquisitionRetryDelayNanoseconds(acquisition), 80'000'000u);
    }
    for (const auto& other : {refresh(Reason::mouseFocusChanged, process, true), refresh(Reason::appSwitch, process)}) {
        EXPECT_EQ(chatGPT->pretypingSurfaceAcquisitionDelayNanoseconds(other), 0u);
        EXPECT_EQ(chatGPT->pretypingRouteAcquisitionRetryDelayNanoseconds(other), 0u);
    }
    for (const auto& adapter : {gmail, gmailSafari}) {
        EXPECT_EQ(adapter->pretypingSurfaceAcquisitionDelayNanoseconds(acquisition), 0u);
        EXPECT_EQ(adapter->pretypingRouteAcquisitionRetryDelayNanoseconds(acquisition), 0u);
    }
}

TEST_F(BrowserRuntimeAdaptersTest, AResetEmptiesTheBindingUntilTheRouterBindsAPageAgain) {
    auto assembly = NativeMacRuntimeSupport::assemble(supportedApp("gmail-chrome"), {.tabCaptureGate = gate});
    const auto app = std::static_pointer_cast<BrowserPageApp>(assembly.app);
    const auto pageBinding = app->browserHostObservationBinding();
    const auto executorRoot = app->executorRootProvider();
    auto adapter = Adapter::make(std::move(assembly.arguments));
    select(Tab::gmail);
    adapter->bindBrowserHostObservation(observe());
    app->activeProcessDidChange(process);
    EXPECT_EQ(executorRoot(), AXUIElement::application(process));

    run([adapter]() { return adapter->reset(std::nullopt, std::string("requested")); });
    EXPECT_FALSE(pageBinding->observation());
    app->activeProcessDidChange(process);
    EXPECT_EQ(executorRoot(), std::nullopt) << "no page, nothing to draw over or type into";

    adapter->bindBrowserHostObservation(observe());
    EXPECT_EQ(executorRoot(), AXUIElement::application(process));
    adapter->cancelPendingWork(std::string("requested"));
    EXPECT_TRUE(pageBinding->observation()) << "cancelling keeps the page";
    run([adapter]() {
        return adapter->reset(std::nullopt, RuntimeResetContext{.kind = RuntimeResetKind::requested(), .diagnosticReason = "x"});
    });
    EXPECT_FALSE(pageBinding->observation());

    // The ChatGPT product's reset, through the router's active reset.
    type('a');
    ASSERT_EQ(activeAdapter(), "gmail.chrome.browser");
    switchTo(Tab::chatGPT);
    type('b');
    ASSERT_EQ(activeAdapter(), "chatgpt.chrome.browser");
    ASSERT_TRUE(binding(chatGPT)->observation());
    run([this]() { return router->resetActive(std::string("requested")); });
    EXPECT_FALSE(binding(chatGPT)->observation());
}

TEST_F(BrowserRuntimeAdaptersTest, ASecondKeyOnTheSameChatGPTPageObservesNoPage) {
    type('a');
    ASSERT_EQ(activeAdapter(), "chatgpt.chrome.browser");
    const auto first = binding(chatGPT)->observation();
    ASSERT_TRUE(first);
    type('b');
    EXPECT_EQ(activeAdapter(), "chatgpt.chrome.browser");
    // Every observation is a new object: the router kept the page in force.
    EXPECT_EQ(router->activeBrowserRouteSnapshot()->observation, first);
}

// The desktop app's typing route: once the composer is proven, a typed key asks nothing of the
// accessibility tree to be routed (no probe, no validation of a remembered focus).
TEST(OpenAIDesktopTypingRouteRequestsTest, ATypingKeyInAProvenComposerReadsNoRoute) {
    TestExecutor executor;
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    const int32_t process = desktop.launch(fixture("OpenAIDesktop/chatgpt-nested-turns.json"));
    desktop.activate(process);
    auto gate = RuntimeTabCaptureGate::make();
    auto adapter = NativeMacRuntimeSupport::runtimeAdapter(
        supportedApp("chatgpt-desktop"),
        {.tabCaptureGate = gate, .routeResolver = std::make_shared<OpenAIDesktopRuntimeRouteResolver>()});
    testing::FakeTap tap(*gate, process);
    const std::string bundle = "com.openai.codex";
    ASSERT_EQ(adapter->routingDecision(tap.character('a'), bundle), Decision::handle);
    desktop.accessibility()->clearRequests();
    EXPECT_EQ(adapter->routingDecision(tap.character('b'), bundle), Decision::handle);
    EXPECT_EQ(adapter->routingDecision(tap.character('c', KeyboardModifierFlags::shift), bundle), Decision::handle);
    EXPECT_TRUE(desktop.accessibility()->requests().empty());
    // A key that is not typing probes again.
    EXPECT_EQ(adapter->routingDecision(tap.keystroke(KeystrokeType::enter(), 36, std::string("\r")), bundle), Decision::handle);
    EXPECT_FALSE(desktop.accessibility()->requests().empty());
    adapter.reset();
    executor.runUntilIdle();
    desktop.reset();
}

TEST_F(BrowserRuntimeAdaptersTest, EachTabShowsItsSuggestionAndTabTypesTheAcceptedWord) {
    showSuggestion(chatGPT, {" bring", " bring next"});
    EXPECT_TRUE(gate->isPublisherActive("chatgpt.chrome.browser"));
    EXPECT_FALSE(gate->isPublisherActive("gmail.chrome.browser"));
    acceptWithTab();
    EXPECT_EQ(fieldText("composer"), "What should I bring");

    switchTo(Tab::gmail);
    showSuggestion(gmail, {",", ", thanks"});
    EXPECT_TRUE(gate->isPublisherActive("gmail.chrome.browser"));
    EXPECT_FALSE(gate->isPublisherActive("chatgpt.chrome.browser"));
    acceptWithTab();
    EXPECT_EQ(fieldText("body"), "Hello team,");
    EXPECT_EQ(fieldText("composer"), "What should I bring") << "the other tab is untouched";
}

}  // namespace
}  // namespace corvaline
