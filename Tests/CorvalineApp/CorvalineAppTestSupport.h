#pragma once

// The application entry's graph on the simulated desktop and virtual time, over the settings
// tests' temporary configuration tree, a scripted model backend, a download manager the test
// controls and plain widgets in the windows. `log` records what the graph makes, in order, with
// "settings asked" where it first asks for the settings; `output` what it writes to standard
// output; `loopEnds` how often it ended the event loop.

#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "CorvalineApp/CorvalineApp.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Desktop/StatusItem.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ScriptedInferenceBackend.h"
#include "Tests/Application/Runtime/OrchestratorTestSupport.h"
#include "Tests/Application/UI/Settings/SettingsTestSupport.h"

#include <QtWidgets/QLabel>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvaline::testing {

class CorvalineAppTest : public SettingsTest {
protected:
    CorvalineAppTest() {
        desktop.reset();
        desktop::SimulatedStatusBar::install();
        previousEngine = InferenceEngine::replaceSharedForTesting(nullptr);
    }
    ~CorvalineAppTest() override {
        app.reset();
        while (desktop.answerAlert(std::nullopt)) {
        }
        executor.runUntilIdle();
        desktop::SimulatedStatusBar::remove();
        InferenceEngine::replaceSharedForTesting(previousEngine);
        ApplicationModelEngine::resetSelectionForTesting();
        desktop.reset();
    }

    static CorvalineAppEnvironment underTestRunner(std::map<std::string, std::string, std::less<>> more = {}) {
        more.emplace(std::string(CorvalineAppEnvironment::testBundleVariable), "/tmp/CorvalineTests.xctest");
        return CorvalineAppEnvironment{.variables = std::move(more)};
    }
    static CorvalineAppEnvironment outsideTestRunner(std::map<std::string, std::string, std::less<>> variables = {}) {
        variables.emplace("HOME", "/home/writer");
        return CorvalineAppEnvironment{.variables = std::move(variables)};
    }

    CorvalineApp::Inputs inputs(CorvalineAppEnvironment environment) {
        return CorvalineApp::Inputs{
            .environment = std::move(environment),
            .prepareDesktop = nullptr,
            .makeModelEngine = [backend = backend] { return InferenceEngine::make(backend); },
            .settings =
                [this] {
                    log.push_back("settings asked");
                    return settings;
                },
            .updateManager = updates,
            .productivityStats = stats,
            .now = [this] { return now; },
            .orchestratorServices =
                [this] {
                    return CorvalineOrchestrator::Services{
                        .modelDownloadManager = downloads,
                        .authorizeBackendIdentityAccess = nullptr,
                        .startProductAnalytics = [] {},
                        .startUpdateManager = [](std::weak_ptr<MonthlyUpdateReminderPresenting>) {}};
                },
            .windowContents =
                [] {
                    return ApplicationWindowPresenter::WindowContents{
                        .onboarding = [](std::function<void()>) -> QWidget* { return new QLabel("onboarding"); },
                        .settings = [](const std::shared_ptr<AppState>&, const std::shared_ptr<AppSettings>&)
                            -> QWidget* { return new QLabel("settings"); },
                        .modelRecovery = [](const std::shared_ptr<ModelRecoveryCoordinator>&) -> QWidget* {
                            return new QLabel("model");
                        }};
                },
            .makeInputMonitor = nullptr,
            .inputEventAccessProbe = [] { return InputEventAccessProbeReport::available(); },
            .writeStandardOutput = [this](std::string_view bytes) { output.emplace_back(bytes); },
            .endEventLoop = [this] { ++loopEnds; },
            .observeConstruction = [this](std::string_view name) { log.emplace_back(name); },
        };
    }

    CorvalineApp& launch(CorvalineAppEnvironment environment) {
        app = CorvalineApp::make(inputs(std::move(environment)));
        settle();
        return *app;
    }

    desktop::SimulatedDesktop& desktop = desktop::SimulatedDesktop::shared();
    std::shared_ptr<ScriptedInferenceBackend> backend = ScriptedInferenceBackend::make();
    std::shared_ptr<InferenceEngine> previousEngine;
    Events downloadEvents;
    std::shared_ptr<FakeDownloadManager> downloads = std::make_shared<FakeDownloadManager>(downloadEvents);
    std::vector<std::string> log;
    std::vector<std::string> output;
    int loopEnds = 0;
    std::shared_ptr<CorvalineApp> app;
};

}  // namespace corvaline::testing
