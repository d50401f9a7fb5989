#pragma once

// One Docs coordinator as a browser adapter builds it, on virtual time: a fake host (the seam to
// the browser), the real draft journal, the real Tab capture gate with a fake event tap, the live
// pipeline stack over an output executor that draws at once, a scripted model, and a simulated
// Chrome whose focused tab shows a Docs document.

#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "SurfaceAdapters/Browser/BrowserHostObservationProvider.h"
#include "Tests/Main/Settle.h"
#include "Tests/Application/Runtime/Adapters/NativeAppRuntimeAdapterTestSupport.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::google_docs_runtime_testing {

using Coordinator = GoogleDocsRuntimeCoordinator;
using Reason = RuntimeSurfaceProofRefreshReason;

inline std::string docsURL(const std::string& document, const std::string& tab = "t.0") {
    return "https://docs.google.com/document/d/" + document + "/edit?tab=" + tab;
}
inline std::string surfaceID(const std::string& document, const std::string& tab = "t.0") {
    return "googleDocs.chrome:" + document + ":" + tab + ":100x200x816x1056";
}

// The browser as the coordinator sees it, with the real key and caret policies of the chosen
// Enter behaviour and a record of what the coordinator asked.
class FakeHost final : public GoogleDocsRuntimeHost {
public:
    explicit FakeHost(GoogleDocsEnterInputBehavior enter) : inputPolicy{.enterBehavior = enter} {
        identity_.browserKind = enter == GoogleDocsEnterInputBehavior::focusBoundary ? GoogleDocsBrowserKind::chrome
                                                                                     : GoogleDocsBrowserKind::safari;
    }

    GoogleDocsRuntimeInputPolicy inputPolicy;
    GoogleDocsRuntimeCaretPolicy caretPolicy = GoogleDocsRuntimeCaretPolicy::authoritativeAfterSettle(80'000'000);
    mutable int invalidations = 0;
    std::vector<std::string> cancelledOutputWork;
    mutable std::vector<Reason> settled;
    // When each refresh reached the host, in virtual nanoseconds.
    mutable std::vector<uint64_t> settledAt;
    // Keys the host also reports as moving the caret.
    std::function<bool(const KeystrokeEvent&)> caretMovingKey;
    // Runs while the engine handles a typed key.
    mutable std::function<void()> whileEngineHandlesKey;

    const GoogleDocsRuntimeHostIdentity& identity() const override { return identity_; }
    const AutocompleteSessionConfiguration& autocompleteConfiguration() const override { return configuration_; }
    // The page's answer to a contracts read, for a coordinator the factory built over this host.
    std::function<GoogleDocsSurfaceContractsReadAttempt(uint64_t revisionId)> contractsRead;
    // What the factory handed over to build the executor, and the executor it got.
    std::optional<GoogleDocsRuntimeOutputContext> outputContext;
    std::shared_ptr<native_app_testing::PostingOutputExecutor> outputExecutor =
        std::make_shared<native_app_testing::PostingOutputExecutor>();

    GoogleDocsSurfaceContractsReadAttempt surfaceContractsReadAttempt(const std::optional<AXUIElement>&,
                                                                      const std::optional<std::string>&, uint64_t revisionId,
                                                                      const GoogleDocsScopedInputBuffer&) const override {
        if (contractsRead) return contractsRead(revisionId);
        return GoogleDocsSurfaceContractsReadAttempt::retryableUnavailable("fakeHost");
    }
    std::optional<GoogleDocsSuggestionSurfaceRead> suggestionSurfaceRead(const std::optional<AXUIElement>&,
                                                                         const std::optional<std::string>&, uint64_t,
                                                                         const GoogleDocsScopedInputBuffer&) const override {
        return std::nullopt;
    }
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>&,
                                                                 const std::optional<std::string>&, uint64_t) const override {
        return std::nullopt;
    }
    GoogleDocsAccessibilityReadiness accessibilityReadiness(const AXUIElement&, const std::optional<std::string>&) const override {
        return {};
    }
    bool requiresStructuralDiscovery() const override { return false; }
    Async<void> prepareStructuralDiscovery(std::optional<AXUIElement>, std::optional<std::string>) const override { co_return; }
    void invalidateRetainedSurfaceObservation() const override { ++invalidations; }
    void prepareLiveSurfaceRead(const AXUIElement&) const override {}
    AppOutputExecutor makeOutputExecutor(GoogleDocsRuntimeOutputContext context) override {
        outputContext = std::move(context);
        return AppOutputExecutor::of(outputExecutor);
    }
    void cancelPendingOutputWork(std::string_view reason) override { cancelledOutputWork.emplace_back(reason); }
    bool shouldDeferReplacementRender(RuntimeTabCaptureGate&) const override { return false; }
    bool shouldRetryDeferredDisplayCommit(const KeystrokeEvent&) const override { return true; }
    SuggestionKeystrokeProjectionDisplayReadiness projectedDisplayReadiness(const KeystrokeEvent& event) const override {
        return inputPolicy.projectedDisplayReadiness(event);
    }
    bool projectsEnterAsNewline(const KeystrokeEvent&) const override {
        if (whileEngineHandlesKey) std::exchange(whileEngineHandlesKey, nullptr)();
        return inputPolicy.projectsEnterAsNewline();
    }
    bool requiresFocusBoundaryReset(const KeystrokeEvent& event, bool hasCapturedTab) const override {
        return inputPolicy.requiresFocusBoundaryReset(event, hasCapturedTab);
    }
    bool canProjectWithoutLiveRead(const KeystrokeEvent& event) const override { return inputPolicy.canProjectWithoutLiveRead(event); }
    bool shouldRefreshSurfaceAfterCaretMove(const KeystrokeEvent& event) const override {
        return caretPolicy.shouldRefreshSurfaceAfterCaretMove(event) || (caretMovingKey && caretMovingKey(event));
    }
    Async<void> settleCaretRefreshIfNeeded(RuntimeSurfaceProofRefresh refresh) const override {
        settled.push_back(refresh.reason());
        settledAt.push_back(Clock::uptimeNanoseconds());
        return caretPolicy.settleCaretRefreshIfNeeded(std::move(refresh));
    }
    bool shouldClearDraftTruth(const RuntimeSurfaceProofRefresh& refresh) const override {
        return caretPolicy.shouldClearDraftTruth(refresh);
    }

private:
    GoogleDocsRuntimeHostIdentity identity_{.browserKind = GoogleDocsBrowserKind::chrome,
                                            .appBundleID = "com.google.Chrome",
                                            .diagnosticNamespace = "googleDocsChrome",
                                            .runtimeAdapterID = "googleDocs.chrome"};
    AutocompleteSessionConfiguration configuration_{5, 4};
};

// The engine with a log of the resets the runtime asks for; a reset can be held for a while on
// virtual time so that other input arrives during it.
class RecordingDocsPipeline final : public testing::ForwardingEngine {
public:
    using Base = testing::ForwardingEngine;
    using Base::Base;

    std::vector<std::string>* log = nullptr;
    // The next reset waits this long before it goes on.
    std::optional<uint64_t> holdNextResetNanoseconds;
    // Runs inside each reset (the router binding the page again, say).
    std::function<void()> duringReset;

    Async<bool> reset(std::optional<std::string> surfaceID, std::string reason, ShouldContinue shouldContinue,
                      std::optional<AutocompleteCancellationCachePolicy> cachePolicyOverride) override {
        // Only the plain resets: a writing-context boundary's is not Docs' own.
        if (cachePolicyOverride) {
            co_return co_await Base::reset(std::move(surfaceID), std::move(reason), std::move(shouldContinue), cachePolicyOverride);
        }
        log->push_back("reset:" + surfaceID.value_or("nil") + ":" + reason);
        if (duringReset) duringReset();
        if (std::optional<uint64_t> hold = std::exchange(holdNextResetNanoseconds, std::nullopt)) {
            (void)co_await sleepFor(std::chrono::nanoseconds(*hold));
        }
        log->push_back("resetDone:" + reason);
        co_return co_await Base::reset(std::move(surfaceID), std::move(reason), std::move(shouldContinue), cachePolicyOverride);
    }
    Async<std::optional<SuggestionSurfaceState>> handleSurfaceInteraction(SuggestionInteraction interaction,
                                                                          std::optional<SuggestionSurfaceState> surfaceProof) override {
        if (interaction.is<SuggestionInteraction::Keystroke>()) log->push_back("engineKey");
        return Base::handleSurfaceInteraction(std::move(interaction), std::move(surfaceProof));
    }
};

class GoogleDocsRuntimeCoordinatorTest : public ::testing::Test {
protected:
    using Surface = SuggestionSurfaceState;

    explicit GoogleDocsRuntimeCoordinatorTest(GoogleDocsEnterInputBehavior enter = GoogleDocsEnterInputBehavior::focusBoundary)
        : host(std::make_shared<FakeHost>(enter)),
          journal(std::make_shared<GoogleDocsDraftTruthSession>(host->identity().browserKind)) {
        desktop().reset();
        BrowserHostObservationProvider::resetChromiumActivationState();
        desktop().setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}},
                                              .visibleFrame = {{0, 0}, {1440, 875}},
                                              .backingScaleFactor = 2}});
        process = desktop().launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" / "Chrome" /
                                   "chatgpt-and-gmail-tabs.json");
        desktop().activate(process);
        showDocument(docsURL("docA"));
        tap.emplace(*gate, process);
        tap->lease = gate->setOrderedInputDeliveryHandler([] { return std::shared_ptr<EventPostReplayAuthorization>(); },
                                                          delivery.handler(), [](const RuntimeOrderedInputBarrierResolution&) {});
        gate->activatePublisher(std::string("googleDocs.chrome"));
        autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
            "googleDocs.chrome", chrome, gate, output, AutocompleteSessionConfiguration(5, 4), [] { return false; });
        pipeline = std::make_shared<RecordingDocsPipeline>(autocomplete);
        pipeline->log = &log;
        coordinator = Coordinator::make(Coordinator::Arguments{
            // None: the test builds the engine over its own output.
            .outputExecutor = {},
            .makeWritingContract = [](const RuntimeSurfaceContracts& contracts, const std::optional<SuggestionInteraction>&) { return pipeline_testing::writingContract(contracts.suggestionSurface); },
            .host = host,
            .appBundleId = chrome,
            .diagnosticNamespace = "googleDocsChrome",
            .runtimeAdapterID = "googleDocs.chrome",
            .draftTruthSession = journal,
            .tabCaptureGate = gate,
            .browserHostObservationBinding = binding,
            .googleDocsRootProvider = [this](int32_t pid) { return binding->validatedRoot(pid); },
            .googleDocsContractsReadAttemptReader =
                [this](const std::optional<AXUIElement>&, uint64_t revisionId, const GoogleDocsScopedInputBuffer&) {
                    log.push_back("read");
                    if (duringRead) std::exchange(duringRead, nullptr)();
                    return GoogleDocsSurfaceContractsReadAttempt::available(contractsRead(revisionId));
                },
            .googleDocsSuggestionSurfaceReadReader =
                [this](const std::optional<AXUIElement>&, uint64_t revisionId, const GoogleDocsScopedInputBuffer&)
                -> std::optional<GoogleDocsRuntimeSuggestionSurfaceRead> {
                return GoogleDocsRuntimeSuggestionSurfaceRead{.surface = fieldSurface(revisionId), .observation = std::nullopt};
            },
            .processTarget = processTarget,
            .googleDocsAccessibilityPreparer = [this](AXUIElement, int32_t, std::string context) { return prepare(std::move(context)); },
            .googleDocsStructuralDiscoveryPreparer = [this](int32_t) { return discover(); },
            .googleDocsStructuralDiscoveryRequired = [this](int32_t) { return discoveryRequired; },
        });
        runtime = NativeAppRuntimeAdapter::make(NativeAppRuntimeArguments{
            .runtimeAdapterID = "googleDocs.chrome",
            .appBundleId = chrome,
            .diagnosticNamespace = "googleDocsChrome",
            .app = coordinator,
            .engine = pipeline,
            .tabCaptureGate = gate,
            .acceptedSuggestionUsageRecorder = recorder,
            .refreshDelayNanoseconds = 80'000'000,
            .firstSurfaceAcquisitionRetryLimit = 3,
        });
        output->onTyped = [this](const std::string& text) { draft += text; };
        executor.runUntilIdle();
    }

    ~GoogleDocsRuntimeCoordinatorTest() override {
        executor.runUntilIdle();
        // The context's functions hold the host that holds the context.
        host->outputContext.reset();
        runtime.reset();
        coordinator.reset();
        pipeline.reset();
        autocomplete.reset();
        executor.runUntilIdle();
        BrowserHostObservationProvider::resetChromiumActivationState();
        desktop().reset();
    }

    static desktop::SimulatedDesktop& desktop() { return desktop::SimulatedDesktop::shared(); }
    std::shared_ptr<ax::SimulatedAccessibilityHost> accessibility() const { return desktop().accessibility(); }

    // The browser's second tab, with keyboard focus in its page, shows `url`.
    void showDocument(const std::string& url) {
        accessibility()->setAttribute(process, "chatgpt-tab", "AXValue", ax::Answer::of(ax::Value::boolean(false)));
        accessibility()->setAttribute(process, "gmail-tab", "AXValue", ax::Answer::of(ax::Value::boolean(true)));
        accessibility()->setAttribute(process, "address", "AXValue",
                                      ax::Answer::of(ax::Value::string(url.substr(std::string("https://").size()))));
        accessibility()->setAttribute(process, "gmail-page", "AXURL", ax::Answer::of(ax::Value::url(url)));
        accessibility()->setAttribute(process, "window", "AXTitle", ax::Answer::of(ax::Value::string("Plans - Google Docs")));
        desktop().focus(process, "body");
    }
    RuntimeBrowserRouteSnapshot observe(const std::string& bundle = "com.google.Chrome") const {
        return RuntimeBrowserRouteSnapshot{.observation = BrowserHostObservationProvider::observe(process, bundle)};
    }
    // What the browser adapter does before it hands the coordinator an event of this process.
    RuntimeAdapterRoutingDecision route() {
        const RuntimeBrowserRouteSnapshot snapshot = observe();
        const RuntimeAdapterRoutingDecision decision = coordinator->routingDecision(chrome, process, snapshot);
        if (decision == RuntimeAdapterRoutingDecision::handle) coordinator->bindBrowserHostObservation(snapshot);
        return decision;
    }

    Surface fieldSurface(uint64_t revisionId) const {
        Surface surface = pipeline_testing::readySurface(draft, revisionId);
        surface.surfaceID = currentSurfaceID;
        return surface;
    }
    GoogleDocsSurfaceContractsRead contractsRead(uint64_t revisionId) const {
        const Surface surface = fieldSurface(revisionId);
        return GoogleDocsSurfaceContractsRead{
            .contracts = {.product = GoogleDocsSurfaceProductContract{.surfaceID = surface.surfaceID,
                                                                      .revisionId = revisionId,
                                                                      .browserKind = host->identity().browserKind,
                                                                      .pageURL = docsURL("docA"),
                                                                      .userDraft = draft,
                                                                      .draftSource = GoogleDocsDraftSource::verifiedAXDocumentText},
                          .suggestionSurface = surface},
            .observation = {.draftSource = GoogleDocsDraftSource::verifiedAXDocumentText, .selectionProjectionAnchor = std::nullopt},
        };
    }

    void settle() { ASSERT_TRUE(testing::settle(executor)) << "the work never settled"; }
    void run(std::function<Async<void>()> operation) {
        auto task = Task<void>::start(std::move(operation));
        ASSERT_TRUE(model_executor_testing::drive(executor, task)) << "the operation never ended";
        settle();
    }
    Task<void> start(KeystrokeEvent event) {
        return Task<void>::start([this, event] { return runtime->handle(event, std::nullopt, chrome); });
    }
    void handle(const KeystrokeEvent& event) {
        run([this, event] { return runtime->handle(event, std::nullopt, chrome); });
    }
    RuntimeSurfaceProofRefresh refreshRequest(Reason reason = Reason::appSwitch) const {
        return RuntimeSurfaceProofRefresh(reason, RuntimeSurfaceProofRefreshOrigin::independent(), chrome, process, false, false,
                                          std::nullopt, std::nullopt, std::nullopt);
    }

    // The page is read, the model continues it, and the gate offers the suggestion.
    void showSuggestion() {
        ASSERT_EQ(route(), RuntimeAdapterRoutingDecision::handle);
        backend->enqueue({.prefixes = {" world", " world again"}});
        run([this] { return runtime->refreshSurfaceProof(refreshRequest()); });
        auto idle = Task<void>::start([pipeline = autocomplete]() -> Async<void> { co_await pipeline->waitForModelIdle(); });
        ASSERT_TRUE(model_executor_testing::drive(executor, idle));
        settle();
        ASSERT_TRUE(gate->hasVisibleAcceptance(process)) << "no suggestion is offered";
    }
    // The accessibility preparer: logs its context, takes `preparationNanoseconds` of virtual time
    // and ends with the body focused and braille support as `preparedBraille` says.
    Async<GoogleDocsAccessibilityPreparationReport> prepare(std::string context) {
        preparations.push_back(context);
        if (preparationNanoseconds > 0) co_await sleepFor(std::chrono::nanoseconds(preparationNanoseconds));
        GoogleDocsAccessibilityPreparationReport report;
        report.after.hasFocusedBody = true;
        report.after.hasBrailleSupport = preparedBraille;
        co_return report;
    }
    Async<void> discover() {
        ++discoveries;
        co_await sleepFor(std::chrono::nanoseconds(discoveryNanoseconds));
    }
    bool logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    std::vector<std::string> resets() const {
        std::vector<std::string> found;
        for (const std::string& entry : log) {
            if (entry.rfind("reset:", 0) == 0) found.push_back(entry);
        }
        return found;
    }

    const std::string chrome = "com.google.Chrome";
    TestExecutor executor;
    int32_t process = 0;
    std::shared_ptr<ScriptedInferenceBackend> backend = ScriptedInferenceBackend::make();
    model_executor_testing::SelectedEngine selected{executor, InferenceEngine::make(backend)};
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    testing::RecordingDelivery delivery;
    std::optional<testing::FakeTap> tap;
    std::shared_ptr<FakeHost> host;
    std::shared_ptr<GoogleDocsDraftTruthSession> journal;
    std::shared_ptr<BrowserHostObservationBinding> binding = BrowserHostObservationBinding::make();
    std::shared_ptr<RuntimeAXProcessTarget> processTarget = std::make_shared<RuntimeAXProcessTarget>();
    std::shared_ptr<native_app_testing::PostingOutputExecutor> output = std::make_shared<native_app_testing::PostingOutputExecutor>();
    std::shared_ptr<native_app_testing::RecordingUsageRecorder> recorder =
        std::make_shared<native_app_testing::RecordingUsageRecorder>();
    std::shared_ptr<AutocompletePipeline> autocomplete;
    std::shared_ptr<RecordingDocsPipeline> pipeline;
    std::shared_ptr<Coordinator> coordinator;
    // The runtime serving the coordinator, which the router hands every event.
    std::shared_ptr<NativeAppRuntimeAdapter> runtime;

    std::string draft = "Hello";
    std::string currentSurfaceID = surfaceID("docA");
    std::function<void()> duringRead;
    std::vector<std::string> log;
    std::vector<std::string> preparations;
    uint64_t preparationNanoseconds = 0;
    bool preparedBraille = true;
    bool discoveryRequired = false;
    uint64_t discoveryNanoseconds = 50'000'000;
    int discoveries = 0;
};

}  // namespace corvaline::google_docs_runtime_testing
