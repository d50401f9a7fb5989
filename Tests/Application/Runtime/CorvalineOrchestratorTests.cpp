// The start road over fakes on virtual time: each scenario checked by AppState, the handlers
// and input calls made, and the exact [App] and [ModelRecovery] lines.

#include "Tests/Application/Runtime/OrchestratorTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using Decision = AccessibilityPermissionPresenterDecision;
using namespace std::chrono_literals;

const std::string slack = "com.tinyspeck.slackmacgap";
const std::string preflightAllGood =
    "[App] Startup preflight completed in 0.00ms: modelsDownloaded=true, accessibility=true, inputEventTapReady=true, "
    "inputEventFailure=nil";

class OrchestratorTest : public ::testing::Test {
protected:
    OrchestratorTest() {
        desktop.reset();
        defaults->setFlag(AppSettings::hasCompletedOnboardingKey, true);
        downloads->filesPresent = true;
    }
    ~OrchestratorTest() override { desktop.reset(); }

    std::shared_ptr<CorvalineOrchestrator> makeOrchestrator() {
        auto made = CorvalineOrchestrator::make(
            appState, input, presenter, nullptr, settings,
            CorvalineOrchestrator::Services{
                .modelDownloadManager = downloads,
                .authorizeBackendIdentityAccess = [this]() -> Async<void> {
                    ++authorizations;
                    co_return;
                },
                .startProductAnalytics = [this] { events.push_back("analytics.start"); },
                .startUpdateManager = [this](std::weak_ptr<MonthlyUpdateReminderPresenting>) { events.push_back("updates.start"); },
            });
        made->setPreflightEvaluator([this] {
            ++preflights;
            // As the live preflight asks: a model that can serve at once.
            auto modelCanServe = [this] {
                return downloads->areModelsDownloaded() || downloads->canServeWhileChosenModelInstalls();
            };
            return StartupPreflight::evaluate(
                modelCanServe, [this] { return trusted; },
                [this] { return probe; }, [] { return std::optional(slack); });
        });
        made->setModelLoader([this]() -> Async<ModelStartupResult> {
            events.push_back("load");
            if (holdLoads) co_await loads.wait();
            ModelStartupResult result{.ready = true, .durationMs = 12.5, .failureDescription = std::nullopt};
            if (!loadResults.empty()) {
                result = loadResults.front();
                loadResults.pop_front();
            }
            co_return result;
        });
        made->setModelUnloader([this]() -> Async<void> {
            events.push_back("unload");
            if (holdUnloads) co_await unloads.wait();
            events.push_back("unload done");
        });
        made->setModelSwitcher([this]() -> Async<std::optional<ModelReleaseDescriptor>> {
            events.push_back("switch");
            co_return switchedTo;
        });
        made->setAccessibilityTrustProvider([this] {
            ++trustChecks;
            if (grantTrustOnCheck && trustChecks == *grantTrustOnCheck) trusted = true;
            return trusted;
        });
        return made;
    }

    void start(const std::string& tag = "") {
        orchestrator->start([this, tag] { events.push_back(tag + "openOnboarding"); },
                            [this, tag](const std::shared_ptr<ModelRecoveryCoordinator>&) {
                                events.push_back(tag + "openModelRecovery");
                                windowOpen = true;
                            },
                            [this, tag] {
                                events.push_back(tag + "closeModelRecovery");
                                windowOpen = false;
                            });
        executor.runUntilIdle();
    }
    void advanceSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) executor.advance(1s);
    }
    void expectState(AppState::Status status, const std::string& label) {
        EXPECT_EQ(appState->status().value(), status);
        EXPECT_EQ(appState->modeLabel().value(), label);
    }
    // The lines of a road that ends with input running.
    static std::vector<std::string> startedLines() {
        return {"[App] Model loaded successfully in 12.5ms, ready=true",
                "[App] Starting input...", "[App] Input started in 0.0ms",
                "[App] Runtime started - total startup took 0.0ms", "[App] Update manager started"};
    }
    static std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    std::vector<std::string> lines() const { return roadLines(capture); }
    void startRuntime() {
        start();
        ASSERT_TRUE(orchestrator->hasStarted().value());
        events.clear();
        capture.clear();
    }

    TestExecutor executor;
    DiagnosticLogCapture capture;
    desktop::SimulatedDesktop& desktop = desktop::SimulatedDesktop::shared();
    Events events;
    TemporaryUserDefaults temporary;
    std::shared_ptr<UserDefaults> defaults = temporary.defaults();
    std::shared_ptr<ScriptedLoginItem> loginItem = std::make_shared<ScriptedLoginItem>();
    std::shared_ptr<AppSettings> settings = AppSettings::make(AppSettings::Dependencies{
        .defaults = defaults,
        .globalPreferences = UserDefaults::open(UserDefaults::globalDomain, temporary.directory()),
        .loginItem = loginItem,
        .updateManager = nullptr,
        .setAnalyticsEnabled = [](bool) {},
        .apiBaseURL = "https://api.example.test",
    });
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();
    std::shared_ptr<ScriptedInput> input = std::make_shared<ScriptedInput>(events);
    std::shared_ptr<FakeDownloadManager> downloads = std::make_shared<FakeDownloadManager>(events);
    std::shared_ptr<ScriptedPermissionPresenter> presenter = std::make_shared<ScriptedPermissionPresenter>(events);
    bool trusted = true;
    std::optional<int> grantTrustOnCheck;
    int trustChecks = 0;
    int preflights = 0;
    int authorizations = 0;
    InputEventAccessProbeReport probe = InputEventAccessProbeReport::available();
    std::deque<ModelStartupResult> loadResults;
    bool holdLoads = false;
    Gate loads;
    bool holdUnloads = false;
    Gate unloads;
    bool windowOpen = false;
    // What the model switcher leaves serving.
    std::optional<ModelReleaseDescriptor> switchedTo;
    std::shared_ptr<CorvalineOrchestrator> orchestrator = makeOrchestrator();
};

const ModelReleaseDescriptor embeddedModel{
    .name = "english-trigram", .version = "en-us", .cacheNamespace = "english-trigram/en-us", .identity = "e"};

ModelStartupResult readyWith(const ModelReleaseDescriptor& descriptor) {
    return ModelStartupResult{.ready = true, .durationMs = 12.5, .failureDescription = std::nullopt, .descriptor = descriptor};
}

TEST_F(OrchestratorTest, aRoadWithEverythingInPlaceStartsInputWithThePreflightsFrontApplication) {
    start();
    EXPECT_THAT(events, ElementsAre("analytics.start", "load", "input.start", "closeModelRecovery", "updates.start"));
    EXPECT_EQ(input->starts.at(0).frontmostBundleId, slack);
    expectState(AppState::Status::ready, "Suggestions Ready");
    EXPECT_TRUE(orchestrator->hasStarted().value());
    EXPECT_FALSE(orchestrator->isStarting().value());
    EXPECT_EQ(lines(), concat({{"[App] Orchestrator initialized", "[App] Corvaline starting", "[App] orchestrator start",
                                preflightAllGood},
                               startedLines()}));
}

TEST_F(OrchestratorTest, aReadyLoadTellsWhichModelServes) {
    const ModelReleaseDescriptor hub{.name = "HuggingFaceTB/SmolLM2-135M", .version = "93ef", .cacheNamespace = "h/93ef", .identity = "h"};
    loadResults = {ModelStartupResult{.ready = true, .durationMs = 1, .failureDescription = std::nullopt, .descriptor = hub}};
    start();
    EXPECT_EQ(appState->servingModel().value(), (AppState::ServingModel{.name = "HuggingFaceTB/SmolLM2-135M"}));
}

TEST_F(OrchestratorTest, withoutOnboardingOnlyTheOnboardingWindowOpens) {
    defaults->setFlag(AppSettings::hasCompletedOnboardingKey, false);
    start();
    EXPECT_THAT(events, ElementsAre("analytics.start", "openOnboarding"));
    EXPECT_EQ(preflights, 0);
    EXPECT_FALSE(orchestrator->isStarting().value());
    EXPECT_EQ(lines(), (std::vector<std::string>{"[App] Orchestrator initialized", "[App] Corvaline starting",
                                                 "[App] orchestrator start",
                                                 "[App] Onboarding not completed - opening onboarding window"}));
    // Onboarding done: the entry starts again; analytics and the hook are not started twice.
    defaults->setFlag(AppSettings::hasCompletedOnboardingKey, true);
    capture.clear();
    start();
    EXPECT_EQ(events.at(2), "load");
    EXPECT_EQ(std::count(events.begin(), events.end(), "analytics.start"), 1);
    EXPECT_EQ(lines().at(0), "[App] orchestrator start");
}

TEST_F(OrchestratorTest, missingModelsGoThroughRecoveryAndTheRoadRestartsToReady) {
    downloads->filesPresent = false;
    downloads->holdRuns = true;
    start();
    EXPECT_THAT(events, ElementsAre("analytics.start", "openModelRecovery", "download"));
    expectState(AppState::Status::disabled, "Downloading Model");
    EXPECT_EQ(appState->modelRecoveryRequirement().value(), AppState::ModelRecoveryRequirement::modelDownload);
    EXPECT_FALSE(orchestrator->isStarting().value());

    capture.clear();
    downloads->runs.releaseOne();
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("analytics.start", "openModelRecovery", "download", "load", "input.start",
                                    "closeModelRecovery", "updates.start"));
    expectState(AppState::Status::ready, "Suggestions Ready");
    EXPECT_FALSE(windowOpen);
    // Orchestrator-started recoveries never ask for the identity.
    EXPECT_EQ(authorizations, 0);
    EXPECT_EQ(lines(), concat({{"[ModelRecovery] Model files verified after recovery", "[App] orchestrator start",
                                preflightAllGood},
                               startedLines()}));
}

TEST_F(OrchestratorTest, missingModelsAndTrustTogetherRecoverTheModelFirstThenAskForAccess) {
    downloads->filesPresent = false;
    downloads->holdRuns = true;
    trusted = false;
    start();
    EXPECT_THAT(events, ElementsAre("analytics.start", "openModelRecovery", "download"));
    EXPECT_EQ(presenter->waitingAlerts(), 0u);

    downloads->runs.releaseOne();
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("analytics.start", "openModelRecovery", "download", "closeModelRecovery", "primer"));
    expectState(AppState::Status::disabled, "Text Field & Keyboard Access Needed");
    EXPECT_EQ(appState->permissionRequirement().value(), AppState::PermissionRequirement::accessibility);
    EXPECT_FALSE(windowOpen);
}

TEST_F(OrchestratorTest, untrustedShowsThePrimerPollsAndRetriesOnceWhenTrustArrivesOnTheFifthCheck) {
    trusted = false;
    presenter->decisions = {Decision::retry};
    grantTrustOnCheck = 6;  // the check after the primer, then the fifth poll
    start();
    EXPECT_THAT(events, ElementsAre("analytics.start", "closeModelRecovery", "primer", "openSettings"));
    EXPECT_TRUE(orchestrator->accessibilityPermissionCoordinator()->hasPollingTask());
    advanceSeconds(4);
    EXPECT_EQ(trustChecks, 6);
    EXPECT_THAT(events, ElementsAre("analytics.start", "closeModelRecovery", "primer", "openSettings", "load",
                                    "input.start", "closeModelRecovery", "updates.start"));
    EXPECT_FALSE(orchestrator->accessibilityPermissionCoordinator()->hasPollingTask());
    advanceSeconds(20);
    EXPECT_EQ(trustChecks, 6);
    expectState(AppState::Status::ready, "Suggestions Ready");
    EXPECT_EQ(lines(),
              concat({{"[App] Orchestrator initialized", "[App] Corvaline starting", "[App] orchestrator start",
                       "[App] Startup preflight completed in 0.00ms: modelsDownloaded=true, accessibility=false, "  // NOLINT(bugprone-suspicious-missing-comma): one line
                       "inputEventTapReady=false, inputEventFailure=nil",
                       "[App] WARNING: Accessibility permission not yet granted",
                       "[App] Opened Accessibility settings, polling for Text Field & Keyboard Access...",
                       "[App] Accessibility permission granted, retrying startup", "[App] orchestrator start",
                       "[App] Startup preflight completed in 0.00ms: modelsDownloaded=true, accessibility=true, "
                       "inputEventTapReady=true, inputEventFailure=nil"},
                      startedLines()}));
}

TEST_F(OrchestratorTest, trustGrantedWhileThePrimerIsUpRetriesWithoutOpeningTheSettings) {
    trusted = false;
    presenter->decisions = {Decision::retry};
    presenter->onShow = [this](const std::string&) { trusted = true; };
    start();
    EXPECT_THAT(events, ElementsAre("analytics.start", "closeModelRecovery", "primer", "load", "input.start",
                                    "closeModelRecovery", "updates.start"));
}

TEST_F(OrchestratorTest, threeHundredChecksEndInTheTimeOutAlertWhoseFirstButtonPollsThreeHundredMore) {
    trusted = false;
    presenter->decisions = {Decision::retry};
    start();
    advanceSeconds(298);
    EXPECT_EQ(trustChecks, 1 + 299);
    EXPECT_EQ(presenter->waitingAlerts(), 0u);
    advanceSeconds(1);
    EXPECT_EQ(trustChecks, 1 + 300);
    ASSERT_EQ(presenter->waitingAlerts(), 1u);
    EXPECT_EQ(events.back(), "timeout");
    EXPECT_EQ(lines().back(), "[App] Accessibility permission timed out after 300s");
    // Nothing checks while the alert is up.
    advanceSeconds(30);
    EXPECT_EQ(trustChecks, 301);

    presenter->answer(Decision::retry);
    executor.runUntilIdle();
    EXPECT_EQ(events.back(), "openSettings");
    EXPECT_EQ(lines().back(), "[App] Reopened Accessibility settings, polling for Text Field & Keyboard Access");
    advanceSeconds(299);
    EXPECT_EQ(trustChecks, 601);
    ASSERT_EQ(presenter->waitingAlerts(), 1u);
    presenter->answer(Decision::quit);
    executor.runUntilIdle();
    EXPECT_EQ(events.back(), "terminate");
    EXPECT_FALSE(orchestrator->hasStarted().value());
}

TEST_F(OrchestratorTest, staleTrustAsksForARefreshAndEitherRetriesOrQuits) {
    for (Decision decision : {Decision::retry, Decision::quit}) {
        SCOPED_TRACE(std::string(name(decision)));
        events.clear();
        appState = std::make_shared<AppState>();
        orchestrator = makeOrchestrator();
        probe = {.canCreateDefaultEventTap = false, .canPostEvents = true, .failure = InputEventAccessProbeFailure::eventTapCreationFailed};
        presenter->onShow = [this](const std::string&) { probe = InputEventAccessProbeReport::available(); };
        presenter->decisions = {decision};
        capture.clear();
        start();
        if (decision == Decision::retry) {
            EXPECT_THAT(events, ElementsAre("analytics.start", "closeModelRecovery", "openSettings", "staleTrust", "load",
                                            "input.start", "closeModelRecovery", "updates.start"));
        } else {
            EXPECT_THAT(events, ElementsAre("analytics.start", "closeModelRecovery", "openSettings", "staleTrust", "terminate"));
            expectState(AppState::Status::disabled, "Text Field & Keyboard Access Refresh Needed");
            EXPECT_EQ(appState->permissionRequirement().value(), AppState::PermissionRequirement::textFieldAccessRefresh);
        }
        const auto logged = lines();
        EXPECT_EQ(std::vector<std::string>(logged.begin() + 3, logged.begin() + 6),
                  (std::vector<std::string>{
                      "[App] WARNING: Input event tap preflight failed with Accessibility trusted; failure=eventTapCreationFailed",
                      "[App] Text field access refresh needed: Accessibility trusted but default event tap unavailable; "
                      "failure=eventTapCreationFailed",
                      "[App] Stale TCC: AXIsProcessTrusted=true but tap creation failed"}));
    }
}

TEST_F(OrchestratorTest, aChangedExecutableFoundByThePreflightEndsInTheTerminalState) {
    probe = {.canCreateDefaultEventTap = false, .canPostEvents = false, .failure = InputEventAccessProbeFailure::processImageChanged};
    start();
    EXPECT_THAT(events, ElementsAre("analytics.start", "closeModelRecovery", "input.terminal startupPreflight"));
    expectState(AppState::Status::disabled, "Corvaline Changed on Disk — Reopen Required");
    EXPECT_EQ(appState->permissionRequirement().value(), std::nullopt);
    EXPECT_FALSE(orchestrator->isStarting().value());
    EXPECT_FALSE(orchestrator->hasStarted().value());
}

TEST_F(OrchestratorTest, eachInputStartErrorLeadsWhereItShould) {
    using Case = InputMonitorError::Case;
    struct Scenario {
        Case error;
        bool trustedAtFailure;
        std::vector<std::string> events;
        std::string label;
        std::vector<std::string> logged;
    };
    const std::vector<Scenario> scenarios = {
        {Case::eventPostAccessDenied, true, {"load", "input.start", "closeModelRecovery", "openSettings", "staleTrust"}, "Text Field & Keyboard Access Refresh Needed", {"[App] Input startup blocked: event-post access denied",
                                                                                                                                                                         "[App] Text field access refresh needed: Accessibility trusted but default event tap unavailable; "
                                                                                                                                                                         "failure=eventPostAccessDenied",
                                                                                                                                                                         "[App] Stale TCC: AXIsProcessTrusted=true but tap creation failed"}},
        {Case::processImageChanged, true, {"load", "input.start", "closeModelRecovery"}, "Loading Model", {"[App] Input startup stopped because the process image changed; termination is in progress"}},
        {Case::eventTapCreationFailed, true, {"load", "input.start", "closeModelRecovery", "openSettings", "staleTrust"}, "Text Field & Keyboard Access Refresh Needed", {"[App] Event tap failed, accessibilityTrusted=true",
                                                                                                                                                                          "[App] Text field access refresh needed: Accessibility trusted but default event tap unavailable; "
                                                                                                                                                                          "failure=eventTapCreationFailed",
                                                                                                                                                                          "[App] Stale TCC: AXIsProcessTrusted=true but tap creation failed"}},
        {Case::eventTapCreationFailed, false, {"load", "input.start", "closeModelRecovery", "primer"}, "Text Field & Keyboard Access Needed", {"[App] Event tap failed, accessibilityTrusted=false"}},
        {Case::eventTapStartupQuarantineNotQuiesced, true, {"load", "input.start", "closeModelRecovery"}, "Input Error", {"[App] ERROR: Input start failed: " + std::string(InputMonitorError(Case::eventTapStartupQuarantineNotQuiesced).localizedDescription())}},
        {Case::alreadyRunning, true, {"load", "input.start", "closeModelRecovery"}, "Input Error", {"[App] ERROR: Input start failed: " + std::string(InputMonitorError(Case::alreadyRunning).localizedDescription())}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(std::string(name(scenario.error)) + (scenario.trustedAtFailure ? " trusted" : " untrusted"));
        appState = std::make_shared<AppState>();
        orchestrator = makeOrchestrator();
        trusted = true;
        input->startErrors = {scenario.error};
        // The preflight saw trust; the provider asked after the failure may not.
        if (!scenario.trustedAtFailure) {
            grantTrustOnCheck.reset();
            orchestrator->setAccessibilityTrustProvider([] { return false; });
        }
        start();
        events.erase(std::remove(events.begin(), events.end(), "analytics.start"), events.end());
        EXPECT_EQ(events, scenario.events);
        EXPECT_EQ(appState->modeLabel().value(), scenario.label);
        EXPECT_FALSE(orchestrator->hasStarted().value());
        EXPECT_FALSE(orchestrator->isStarting().value());
        const auto logged = lines();
        const auto from = std::find(logged.begin(), logged.end(), "[App] Starting input...");
        ASSERT_NE(from, logged.end());
        EXPECT_EQ(std::vector<std::string>(from + 1, logged.end()), scenario.logged);
        while (presenter->waitingAlerts() > 0) presenter->answer(Decision::quit);
        executor.runUntilIdle();
        events.clear();
        capture.clear();
    }
}

TEST_F(OrchestratorTest, aLoadFailureRepairsTheModelAndTheRoadLoadsItAgain) {
    loadResults = {ModelStartupResult{.ready = false, .durationMs = 3.25, .failureDescription = "bad header"}};
    downloads->holdRuns = true;
    start();
    const std::string model = ModelCacheConfiguration::primaryModel().name;
    EXPECT_THAT(events, ElementsAre("analytics.start", "load", "openModelRecovery", "repair"));
    EXPECT_EQ(orchestrator->modelRecoveryCoordinator()->reason().value(),
              ModelRecoveryCoordinator::Reason::modelLoadFailed(model, "bad header"));
    const auto logged = lines();
    EXPECT_EQ(std::vector<std::string>(logged.end() - 3, logged.end()),
              (std::vector<std::string>{"[App] ERROR: Model load failed after 3.2ms: bad header",
                                        "[ModelRecovery] Repair starting after model load failure: " + model,
                                        "[ModelRecovery] Repair starting"}));
    expectState(AppState::Status::disabled, "Downloading Model");

    downloads->runs.releaseOne();
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("analytics.start", "load", "openModelRecovery", "repair", "load", "input.start",
                                    "closeModelRecovery", "updates.start"));
    expectState(AppState::Status::ready, "Suggestions Ready");
    EXPECT_FALSE(windowOpen);
}

// A failure the repair does not mend (the disk is full, a directory is where the model writes):
// one repair and one reload, then the window fails with the load's own reason; nothing loops.
// The window's retry repairs once more, and a load that then works starts the runtime.
TEST_F(OrchestratorTest, aLoadFailureTheRepairDoesNotMendEndsFailedWithItsReasonAfterOneRepair) {
    const std::string full = "The model's successor index could not be written: No space left on device";
    const ModelStartupResult failed{.ready = false, .durationMs = 2, .failureDescription = full};
    loadResults = {failed, failed, failed};
    start();
    EXPECT_THAT(events, ElementsAre("analytics.start", "load", "openModelRecovery", "repair", "load", "openModelRecovery"));
    auto coordinator = orchestrator->modelRecoveryCoordinator();
    EXPECT_EQ(coordinator->phase().value(), ModelRecoveryCoordinator::Phase::failed(full));
    EXPECT_EQ(coordinator->reason().value(),
              ModelRecoveryCoordinator::Reason::modelLoadFailed(ModelCacheConfiguration::primaryModel().name, full));
    EXPECT_FALSE(coordinator->hasActiveTask());
    expectState(AppState::Status::disabled, "Model Download Failed");
    EXPECT_EQ(lines().back(), "[ModelRecovery] Load failed again after repair: " + full);
    EXPECT_FALSE(orchestrator->isStarting().value());

    // "Repair Again": one repair and one reload per press.
    events.clear();
    coordinator->startDownload(/*repairExistingCache=*/true, /*authorizeIdentityAccess=*/true);
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("repair", "load", "openModelRecovery"));
    EXPECT_EQ(coordinator->phase().value(), ModelRecoveryCoordinator::Phase::failed(full));

    events.clear();
    coordinator->startDownload(/*repairExistingCache=*/true, /*authorizeIdentityAccess=*/true);
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("repair", "load", "input.start", "closeModelRecovery", "updates.start"));
    expectState(AppState::Status::ready, "Suggestions Ready");
}

TEST_F(OrchestratorTest, aLoadFailureWithoutADescriptionLogsUnknown) {
    loadResults = {ModelStartupResult{.ready = false, .durationMs = 1, .failureDescription = std::nullopt}};
    downloads->holdRuns = true;
    start();
    EXPECT_EQ(orchestrator->modelRecoveryCoordinator()->reason().value(),
              ModelRecoveryCoordinator::Reason::modelLoadFailed(ModelCacheConfiguration::primaryModel().name, std::nullopt));
    EXPECT_NE(std::find(lines().begin(), lines().end(), "[App] ERROR: Model load failed after 1.0ms: unknown"), lines().end());
}

TEST_F(OrchestratorTest, withoutWindowHandlersRecoveryIsOnlyShownThroughAppState) {
    // A load failure with no model window to open prepares nothing.
    loadResults = {ModelStartupResult{.ready = false, .durationMs = 1, .failureDescription = "x"}};
    orchestrator->start(nullptr, nullptr, nullptr);
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("analytics.start", "load"));
    EXPECT_EQ(lines().back(), "[App] ERROR: model recovery requested before presenter was installed");
    expectState(AppState::Status::disabled, "Model Download Required");

    // Missing models still download; the completion finds no handlers to go on with.
    downloads->filesPresent = false;
    orchestrator->start(nullptr, nullptr, nullptr);
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("analytics.start", "load", "download"));
    EXPECT_EQ(lines().back(), "[App] ERROR: model recovery completed before startup handlers were installed");
    expectState(AppState::Status::disabled, "Model Download Required");
    EXPECT_FALSE(orchestrator->isStarting().value());
}

TEST_F(OrchestratorTest, filesAppearingInsideThePrepareDoNotLeaveTheModelWindowOpen) {
    downloads->filesPresent = false;
    int asked = 0;
    // The preflight's question finds nothing; by the prepare's the files are there.
    downloads->onAsked = [&] {
        if (++asked == 2) downloads->filesPresent = true;
    };
    trusted = false;
    start();
    EXPECT_THAT(events, ElementsAre("analytics.start", "closeModelRecovery", "primer"));
    EXPECT_FALSE(windowOpen);
    expectState(AppState::Status::disabled, "Text Field & Keyboard Access Needed");
    EXPECT_EQ(orchestrator->modelRecoveryCoordinator()->phase().value(), ModelRecoveryCoordinator::Phase::completed());
}

TEST_F(OrchestratorTest, aStartWithOnlyTheEmbeddedModelGoesOnAtOnceAndSwitchesOnceTheChosenOneIsInstalled) {
    const std::string chosen = ModelCacheConfiguration::primaryModel().name;
    const ModelReleaseDescriptor chosenModel{.name = chosen, .version = "c0", .cacheNamespace = "c/c0", .identity = "c"};
    downloads->filesPresent = false;
    downloads->embeddedVerified = true;
    downloads->holdRuns = true;
    loadResults = {readyWith(embeddedModel)};
    switchedTo = chosenModel;
    start();
    // No recovery: input runs on the embedded model, and the chosen one downloads behind it.
    EXPECT_THAT(events, ElementsAre("analytics.start", "load", "input.start", "closeModelRecovery", "updates.start", "download"));
    expectState(AppState::Status::ready, "Suggestions Ready");
    EXPECT_EQ(appState->modelRecoveryRequirement().value(), std::nullopt);
    EXPECT_TRUE(orchestrator->hasStarted().value());
    EXPECT_EQ(appState->servingModel().value(),
              (AppState::ServingModel{.name = "Embedded trigram model",
                                      .note = "It serves while " + chosen + " installs.",
                                      .installing = chosen}));
    EXPECT_EQ(orchestrator->modelRecoveryCoordinator()->reason().value(),
              ModelRecoveryCoordinator::Reason::chosenModelInstall(chosen));
    const std::vector<std::string> started = startedLines();
    EXPECT_EQ(lines(), concat({{"[App] Orchestrator initialized", "[App] Corvaline starting", "[App] orchestrator start",
                                preflightAllGood, started.front(),
                                "[ModelRecovery] Installing " + chosen + " while the embedded model serves",
                                "[ModelRecovery] Download starting",
                                "[App] " + chosen + " is not installed: the embedded model serves while it installs"},
                               std::vector<std::string>(started.begin() + 1, started.end())}));

    // Its progress reaches the model window, opened from the menu, and leaves the run state alone.
    downloads->report(ModelDownloadManager::DownloadState::progress({.phase = ModelDownloadManager::DownloadPhase::downloading,
                                                                     .statusText = "Downloading model.safetensors",
                                                                     .fraction = 0.4,
                                                                     .isFractionDeterminate = true}));
    expectState(AppState::Status::ready, "Suggestions Ready");
    EXPECT_EQ(orchestrator->modelRecoveryCoordinator()->phase().value(), ModelRecoveryCoordinator::Phase::downloading());
    EXPECT_EQ(orchestrator->modelRecoveryCoordinator()->progress().value().fraction, 0.4);
    orchestrator->openCurrentModelRecovery([this](const std::shared_ptr<ModelRecoveryCoordinator>&) {
        events.push_back("openModelRecovery");
    });
    EXPECT_EQ(events.back(), "openModelRecovery");

    // Installed: the engine switches, and the status names the chosen model.
    capture.clear();
    events.clear();
    downloads->runs.releaseOne();
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("switch"));
    EXPECT_EQ(appState->servingModel().value(), (AppState::ServingModel{.name = chosen}));
    expectState(AppState::Status::ready, "Suggestions Ready");
    EXPECT_EQ(orchestrator->modelRecoveryCoordinator()->phase().value(), ModelRecoveryCoordinator::Phase::completed());
    EXPECT_EQ(lines(), (std::vector<std::string>{"[ModelRecovery] " + chosen + " installed", "[App] Switched to " + chosen}));

    // A later reload finds nothing left to install.
    orchestrator->setAutocompletePaused(true);
    loadResults = {readyWith(chosenModel)};
    orchestrator->setAutocompletePaused(false);
    executor.runUntilIdle();
    EXPECT_EQ(std::count(events.begin(), events.end(), "download"), 0);
    EXPECT_EQ(appState->servingModel().value(), (AppState::ServingModel{.name = chosen}));
}

TEST_F(OrchestratorTest, aChosenModelThatCannotBeInstalledLeavesTheEmbeddedOneServingAndSaysWhy) {
    const std::string chosen = ModelCacheConfiguration::primaryModel().name;
    downloads->filesPresent = false;
    downloads->embeddedVerified = true;
    downloads->runChosenProblem = "the hub refused it (403)";
    loadResults = {readyWith(embeddedModel), readyWith(embeddedModel)};
    switchedTo = ModelReleaseDescriptor{.name = chosen, .version = "c0", .cacheNamespace = "c/c0", .identity = "c"};
    start();
    EXPECT_THAT(events, ElementsAre("analytics.start", "load", "input.start", "closeModelRecovery", "updates.start", "download"));
    const AppState::ServingModel refused{
        .name = "Embedded trigram model",
        .note = "The chosen model " + chosen + " cannot be used: the hub refused it (403). The embedded model serves meanwhile."};
    EXPECT_EQ(appState->servingModel().value(), refused);
    expectState(AppState::Status::ready, "Suggestions Ready");
    EXPECT_EQ(appState->modelRecoveryRequirement().value(), std::nullopt);
    EXPECT_FALSE(windowOpen);
    EXPECT_EQ(orchestrator->modelRecoveryCoordinator()->phase().value(),
              ModelRecoveryCoordinator::Phase::failed("the hub refused it (403)"));
    EXPECT_EQ(lines().back(), "[App] The chosen model was not installed: the hub refused it (403)");

    // Not tried again in this process by a reload.
    events.clear();
    orchestrator->setAutocompletePaused(true);
    orchestrator->setAutocompletePaused(false);
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("input.pause", "unload", "unload done", "load", "input.resume", "closeModelRecovery"));
    EXPECT_EQ(appState->servingModel().value(), refused);

    // The model window, opened from the menu, retries: this time it installs and serves.
    std::shared_ptr<ModelRecoveryCoordinator> shown;
    orchestrator->openCurrentModelRecovery([&](const std::shared_ptr<ModelRecoveryCoordinator>& coordinator) { shown = coordinator; });
    ASSERT_EQ(shown, orchestrator->modelRecoveryCoordinator());
    events.clear();
    downloads->runChosenProblem.reset();
    shown->startDownload(/*repairExistingCache=*/false, /*authorizeIdentityAccess=*/true);
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("download", "switch"));
    EXPECT_EQ(appState->servingModel().value(), (AppState::ServingModel{.name = chosen}));
    EXPECT_EQ(appState->modelRecoveryRequirement().value(), std::nullopt);
}

TEST_F(OrchestratorTest, aPreflightThatStillMissesTheModelsRecoveryFoundOpensRecoveryInsteadOfRestartingForever) {
    // Recovery's manager finds the files; the preflight never does.
    downloads->filesPresent = true;
    orchestrator->setPreflightEvaluator([this] {
        ++preflights;
        return StartupPreflight::evaluate([] { return false; }, [] { return true; }, [this] { return probe; },
                                          [] { return std::optional(slack); });
    });
    start();
    EXPECT_EQ(preflights, 2);
    EXPECT_THAT(events, ElementsAre("analytics.start", "openModelRecovery"));
    EXPECT_TRUE(windowOpen);
    expectState(AppState::Status::disabled, "Model Download Failed");
    const std::string model = ModelCacheConfiguration::primaryModel().name;
    const std::string failure = "The model " + model + " could not be downloaded: Model files not found after recovery download";
    EXPECT_EQ(orchestrator->modelRecoveryCoordinator()->phase().value(), ModelRecoveryCoordinator::Phase::failed(failure));
    EXPECT_FALSE(orchestrator->isStarting().value());
    const auto logged = lines();
    EXPECT_EQ(std::vector<std::string>(logged.end() - 3, logged.end()),
              (std::vector<std::string>{"[App] Models missing - opening model recovery",
                                        "[App] ERROR: model recovery found the models, but the preflight does not",
                                        "[ModelRecovery] Download failed: " + failure}));

    // The window's retry downloads once more and ends the same way: one road per press.
    orchestrator->modelRecoveryCoordinator()->startDownload(/*repairExistingCache=*/false, /*authorizeIdentityAccess=*/true);
    executor.runUntilIdle();
    EXPECT_EQ(preflights, 4);
    EXPECT_EQ(orchestrator->modelRecoveryCoordinator()->phase().value(), ModelRecoveryCoordinator::Phase::failed(failure));
    expectState(AppState::Status::disabled, "Model Download Failed");
}

TEST_F(OrchestratorTest, aSecondStartWhileLoadingIsSkippedButItsHandlersAreKept) {
    holdLoads = true;
    start("A.");
    start("B.");
    EXPECT_EQ(lines().back(), "[App] start skipped: isStarting=true, hasStarted=false");
    loads.releaseOne();
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("analytics.start", "load", "input.start", "B.closeModelRecovery", "updates.start"));
    start("C.");
    EXPECT_EQ(lines().back(), "[App] start skipped: isStarting=false, hasStarted=true");
}

TEST_F(OrchestratorTest, pausingTwiceCancelsTheFirstUnloadAndTheResumeLoadsOnlyAfterBothUnloadsEnd) {
    startRuntime();
    holdUnloads = true;
    orchestrator->setAutocompletePaused(true);
    executor.runUntilIdle();
    auto first = orchestrator->modelUnloadTask();
    orchestrator->setAutocompletePaused(true);
    executor.runUntilIdle();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->isCancelled());
    EXPECT_FALSE(orchestrator->modelUnloadTask()->isCancelled());
    EXPECT_TRUE(settings->autocompletePaused().value());

    orchestrator->setAutocompletePaused(false);
    executor.runUntilIdle();
    EXPECT_FALSE(orchestrator->modelUnloadTask().has_value());
    EXPECT_THAT(events, ElementsAre("input.pause", "unload", "input.pause", "unload"));
    unloads.releaseOne();
    executor.runUntilIdle();
    EXPECT_EQ(events.back(), "unload done");
    unloads.releaseOne();
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("input.pause", "unload", "input.pause", "unload", "unload done", "unload done",
                                    "load", "input.resume", "closeModelRecovery"));
    EXPECT_FALSE(settings->autocompletePaused().value());
    EXPECT_EQ(temporary.reopen()->flag(AppSettings::autocompletePausedKey), false);
}

TEST_F(OrchestratorTest, pausingBeforeTheRuntimeStartedOnlyChangesTheSetting) {
    orchestrator->setAutocompletePaused(true);
    executor.runUntilIdle();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(settings->autocompletePaused().value());
    start();
    EXPECT_THAT(events, ElementsAre("analytics.start", "load", "input.start paused", "closeModelRecovery", "updates.start"));
    expectState(AppState::Status::paused, "Autocomplete Paused");
}

TEST_F(OrchestratorTest, recoveryCompletingWhilePausedReloadsAndLeavesAppStatePaused) {
    startRuntime();
    // A resume whose reload fails hands over to recovery.
    orchestrator->setAutocompletePaused(true);
    executor.runUntilIdle();
    loadResults = {ModelStartupResult{.ready = false, .durationMs = 1, .failureDescription = "gone"}};
    downloads->holdRuns = true;
    orchestrator->setAutocompletePaused(false);
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("input.pause", "unload", "unload done", "load", "openModelRecovery", "repair"));
    // The user pauses again while the repair runs.
    orchestrator->setAutocompletePaused(true);
    executor.runUntilIdle();
    events.clear();
    downloads->runs.releaseOne();
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("load", "closeModelRecovery"));
    expectState(AppState::Status::paused, "Autocomplete Paused");
    EXPECT_EQ(std::find(events.begin(), events.end(), "input.resume"), events.end());
}

TEST_F(OrchestratorTest, openingTheCurrentRecoveryOpensOnlyWhileRecoveryIsRequired) {
    int opened = 0;
    orchestrator->openCurrentModelRecovery([&](const std::shared_ptr<ModelRecoveryCoordinator>&) { ++opened; });
    EXPECT_EQ(opened, 0);
    appState->setModelRecoveryRequired("Model Download Required");
    orchestrator->openCurrentModelRecovery([&](const std::shared_ptr<ModelRecoveryCoordinator>& coordinator) {
        EXPECT_EQ(coordinator, orchestrator->modelRecoveryCoordinator());
        ++opened;
    });
    EXPECT_EQ(opened, 1);
}

TEST_F(OrchestratorTest, terminationStopsInputAndLogsTheCleanUp) {
    startRuntime();
    desktop::CurrentApplication::terminate();
    executor.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("input.stop"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"[App] Cleanup completed"}));
}

}  // namespace
}  // namespace corvaline::testing
