#pragma once

// The application value: builds the whole object graph on the main thread, in one fixed order,
// keeps what must live as long as the application (the menu-bar item, the window presenter and
// the run state), carries the application's commands and starts the orchestrator.
//
//     auto app = CorvalineApp::make();                // the production graph
//     app->finishLaunching();                         // once the event loop runs
//
// Everything a test or a world view must choose is an input with the production default:
// the environment, the desktop's preparation, the model engine, the settings and services
// behind the shell, what the windows show, the event source and where the marker is written.
//
// The orchestrator, the input controller, the router and the adapters are no fields of the
// application value: the closures hold the orchestrator, the orchestrator the input controller,
// the input controller the router and the gate, the router the adapters. `parts()` only
// observes them. Main thread.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "Application/Runtime/CorvalineOrchestrator.h"
#include "Application/UI/State/AppState.h"
#include "Application/UI/Windowing/ApplicationWindowPresenter.h"
#include "CorvalineApp/CorvalineAppEnvironment.h"
#include "InputEvents/Models/InputEventAccessProbeReport.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Desktop/Observation.h"

namespace corvaline {

class AccessibilityPermissionAlertPresenter;
class AppSettings;
class InferenceEngine;
class InputController;
class KeystrokeEventSource;
class MenuBarStatusItemController;
class OpenAIDesktopRuntimeRouteResolver;
class ProductivityStatsStore;
class RuntimeAdapter;
class RuntimePipelineRouter;
class RuntimeTabCaptureGate;
class UpdateManager;
class UpdateReminderAlertPresenter;

// What the graph is built over; every field left empty takes its production default.
struct CorvalineAppInputs {
    CorvalineAppEnvironment environment = CorvalineAppEnvironment::current();
    // Runs first, before anything is built: what the simulated desktop holds for this run.
    std::function<void()> prepareDesktop;
    // The application's one inference engine; absent: the standard engine over the model cache.
    std::function<std::shared_ptr<InferenceEngine>()> makeModelEngine;
    // The shared settings, asked for once, when the orchestrator is created; absent:
    // AppSettings::shared().
    std::function<std::shared_ptr<AppSettings>()> settings;
    // Behind the popover and "Check for Updates..."; absent: the shared ones.
    std::shared_ptr<UpdateManager> updateManager;
    std::shared_ptr<ProductivityStatsStore> productivityStats;
    std::function<Date()> now;
    // The orchestrator's reach beyond its arguments; absent: the standard services.
    std::function<CorvalineOrchestrator::Services()> orchestratorServices;
    // What the windows show; absent: the standard views.
    std::function<ApplicationWindowPresenter::WindowContents()> windowContents;
    // The event source under the input controller; absent: InputMonitor().
    std::function<std::shared_ptr<KeystrokeEventSource>()> makeInputMonitor;
    // The input controller's event-access probe (InputController::InputEventAccessProbeFunction);
    // absent: InputEventAccessProbe::evaluate().
    std::function<InputEventAccessProbeReport()> inputEventAccessProbe;
    // Receives raw bytes for standard output; absent: the process's standard output.
    std::function<void(std::string_view)> writeStandardOutput;
    // Ends the toolkit's event loop once quitting has cleaned up; absent: the toolkit
    // application's exit.
    std::function<void()> endEventLoop;
    // Told the name of each object as the graph makes it, in order.
    std::function<void(std::string_view)> observeConstruction;
};

class CorvalineApp final : public std::enable_shared_from_this<CorvalineApp> {
public:
    using Inputs = CorvalineAppInputs;

    // What the graph holds beyond the application value's own fields, for tests and views of the
    // running system.
    struct Parts {
        std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate;
        std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver;
        std::vector<std::shared_ptr<RuntimeAdapter>> runtimeAdapters;
        std::shared_ptr<RuntimePipelineRouter> router;
        std::shared_ptr<KeystrokeEventSource> inputMonitor;
        std::shared_ptr<InputController> inputController;
        std::shared_ptr<AccessibilityPermissionAlertPresenter> accessibilityPermissionPresenter;
        std::shared_ptr<UpdateReminderAlertPresenter> updateReminderPresenter;
        std::shared_ptr<AppSettings> settings;
        std::shared_ptr<UpdateManager> updateManager;
        std::weak_ptr<CorvalineOrchestrator> orchestrator;
    };

    // Builds the graph. Unless the process runs under the test runner, the orchestrator's start
    // is queued for a later turn of the main executor.
    static std::shared_ptr<CorvalineApp> make(Inputs inputs = {});

    // The application finished launching: the smoke marker, when asked for, is written on a later
    // turn. Only the first call counts.
    void finishLaunching();

    // The application's commands: "Settings..." (Ctrl+,), "Check for Updates..." and quitting
    // (Ctrl+Q).
    void openSettings();
    void checkForUpdates();
    void quit();

    const std::shared_ptr<MenuBarStatusItemController>& menuBarController() const { return menuBarController_; }
    const std::shared_ptr<ApplicationWindowPresenter>& windowPresenter() const { return windowPresenter_; }
    const std::shared_ptr<AppState>& appState() const { return appState_; }
    const Parts& parts() const { return parts_; }

private:
    struct Private {};

public:
    CorvalineApp(Private, Inputs inputs);

private:
    void build();
    void makeRunState();
    void installMenuBar(const std::shared_ptr<CorvalineOrchestrator>& orchestrator);
    void installRoadStart(const std::shared_ptr<CorvalineOrchestrator>& orchestrator);
    void installSmokeReadyMarkerIfRequested();
    void installQuitHandling(const std::shared_ptr<CorvalineOrchestrator>& orchestrator);
    void made(std::string_view name) const;

    Inputs inputs_;
    Parts parts_;
    std::shared_ptr<MenuBarStatusItemController> menuBarController_;
    std::shared_ptr<ApplicationWindowPresenter> windowPresenter_;
    std::shared_ptr<AppState> appState_;
    std::vector<std::function<void()>> launchObservers_;
    bool launched_ = false;
    desktop::Observation willTerminateObservation_;
};

}  // namespace corvaline
