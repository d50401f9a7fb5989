#include "Tests/Acceptance/AcceptanceDesk.h"
#include "Tests/Acceptance/AcceptanceFixtureFiles.h"
#include "Tests/Acceptance/OffMainReads.h"

#include "Application/Runtime/Pipeline/LocalAutocompleteModelExecutor.h"
#include "Application/Services/Productivity/AcceptedSuggestionUsageRecorder.h"
#include "Application/Runtime/CorvalineOrchestrator.h"
#include "Application/Runtime/ModelRecoveryCoordinator.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelDownloadManager.h"
#include "Platform/Model/TrigramInferenceBackend.h"
#include "Platform/Preferences/UserDefaults.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexNativeMacInteractionSurfaceSession.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexSurfaceContractsReadExecutor.h"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <fstream>
#include <stdexcept>

namespace corvaline::acceptance {

namespace {

int32_t freshProcess() {
    static std::atomic<int32_t> next{810'000};
    return next++;
}

// The XDG tree of the whole test process: onboarding completed, the model release installed
// and verified. The shared settings and defaults open it on first use, which is after this.
// Removed when the process ends.
struct TemporaryHome {
    std::filesystem::path path;
    ~TemporaryHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void prepareHome(TestExecutor& executor) {
    static const bool prepared = [&executor] {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-acceptance-XXXXXX").string();
        static TemporaryHome temporary{.path = mkdtemp(pattern.data())};
        const std::filesystem::path& home = temporary.path;
        for (const auto& [variable, directory] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                                  std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_STATE_HOME", "state"}}) {
            std::filesystem::create_directories(home / directory);
            setenv(variable, (home / directory).c_str(), 1);
        }
        UserDefaults::standard()->setFlag(AppSettings::hasCompletedOnboardingKey, true);
        auto manager = std::make_shared<ModelDownloadManager>();
        auto task = Task<bool>::start([manager]() -> Async<bool> {
            co_await manager->downloadModels();
            co_return manager->areModelsDownloaded();
        });
        executor.runUntilIdle();
        for (int timers = 0; !task.isFinished() && timers < 1000; ++timers) {
            if (!executor.advanceToNextTimer()) executor.runUntilIdle();
        }
        if (!task.isFinished() || !task.result()) throw std::runtime_error("the model release did not install");
        return true;
    }();
    (void)prepared;
}

}  // namespace

std::filesystem::path fixturesDirectory() { return CORVALINE_FIXTURES_DIR; }

std::shared_ptr<RuntimeAdapter> ApplicationGraph::adapter(std::string_view runtimeAdapterID) const {
    for (const auto& adapter : adapters) {
        if (adapter->runtimeAdapterID() == runtimeAdapterID) return adapter;
    }
    return nullptr;
}

AcceptanceDesk::AcceptanceDesk(TestExecutor& executor, Engine engine) : executor_(executor) {
    prepareHome(executor_);
    desktop().reset();
    desktop().setScreens({desktop::Screen{
        .frame = {{0, 0}, {1440, 900}}, .visibleFrame = {{0, 0}, {1440, 875}}, .backingScaleFactor = 2}});
    desktop().setAccessibilityTrusted(true);
    std::shared_ptr<InferenceBackend> backend = backend_;
    if (engine == Engine::real) backend = TrigramInferenceBackend::make(ModelCacheConfiguration::standard());
    previousEngine_ = InferenceEngine::replaceSharedForTesting(InferenceEngine::make(std::move(backend)));
    ApplicationModelEngine::resetSelectionForTesting();
}

AcceptanceDesk::~AcceptanceDesk() {
    if (graph_) {
        if (graph_->inputController->isRunning()) {
            auto stop = Task<void>::start([controller = graph_->inputController]() -> Async<void> { co_await controller->stop(); });
            executor_.runUntilIdle();
            for (int timers = 0; !stop.isFinished() && timers < 100; ++timers) executor_.advanceToNextTimer();
        }
        eventservices::SimulatedInputSystem::shared().waitUntilIdle();
        executor_.runUntilIdle();
        AcceptedSuggestionUsageRecorder::shared()->attach({});
        graph_.reset();
        executor_.runUntilIdle();
    }
    while (desktop().answerAlert(std::nullopt)) {
    }
    executor_.runUntilIdle();
    LocalAutocompleteModelExecutor::resetIdlePreparationForTesting();
    InferenceEngine::replaceSharedForTesting(previousEngine_);
    ApplicationModelEngine::resetSelectionForTesting();
    world_.reset();
    desktop().reset();
    if (!worldCopy_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(worldCopy_.parent_path(), ignored);
    }
}

void AcceptanceDesk::loadWorld(const std::filesystem::path& file) {
    const std::string world = worldWithFreshProcesses(fixturesDirectory() / "Worlds" / file, freshProcess);
    if (worldCopy_.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-acceptance-world-XXXXXX").string();
        worldCopy_ = std::filesystem::path(mkdtemp(pattern.data())) / "world.json";
    }
    std::ofstream(worldCopy_) << world;
    world_ = desktop::SimulatedWorld::load(worldCopy_);
}

int32_t AcceptanceDesk::process(std::string_view name) const {
    const auto found = world_ ? world_->processNamed(name) : std::nullopt;
    if (!found) throw std::runtime_error("no application named " + std::string(name));
    return *found;
}

bool AcceptanceDesk::selectPage(std::string_view name, size_t page) { return world_->selectPage(process(name), page); }

int32_t AcceptanceDesk::launch(const std::filesystem::path& fixture) {
    const int32_t process = freshProcess();
    desktop().launchFromJSON(applicationUnderProcess(fixturesDirectory() / fixture, process));
    return process;
}

void AcceptanceDesk::activate(int32_t process) { desktop().activate(process); }

void AcceptanceDesk::addModelScript(const std::filesystem::path& file) {
    for (auto& answer : loadModelScript(fixturesDirectory() / "Models" / file)) answers_.push_back(std::move(answer));
    backend_->setAnswers(answers_);
}

bool AcceptanceDesk::start() {
    auto engine = InferenceEngine::shared();
    auto app = CorvalineApp::make(CorvalineApp::Inputs{
        // Outside the test runner, so the entry starts the road itself.
        .environment = CorvalineAppEnvironment{},
        .prepareDesktop = nullptr,
        .makeModelEngine = [engine] { return engine; },
        .settings = nullptr,
        .updateManager = nullptr,
        .productivityStats = nullptr,
        .now = nullptr,
        // Nothing leaves the machine: analytics and the updater stay unstarted.
        .orchestratorServices =
            [] {
                return CorvalineOrchestrator::Services{
                    .modelDownloadManager = ModelRecoveryDownloadManaging::standard(),
                    .authorizeBackendIdentityAccess = ModelRecoveryCoordinator::defaultAuthorizer(),
                    .startProductAnalytics = [] {},
                    .startUpdateManager = [](std::weak_ptr<MonthlyUpdateReminderPresenting>) {}};
            },
        .windowContents = nullptr,
        .makeInputMonitor = nullptr,
        .inputEventAccessProbe = nullptr,
        .writeStandardOutput = [](std::string_view) {},
        .endEventLoop = [] {},
        .observeConstruction = nullptr,
    });
    app->finishLaunching();
    graph_ = ApplicationGraph{.app = app,
                              .appState = app->appState(),
                              .gate = app->parts().tabCaptureGate,
                              .adapters = app->parts().runtimeAdapters,
                              .inputController = app->parts().inputController};
    for (int round = 0; round < 200 && !graph_->inputController->isRunning(); ++round) {
        if (!settle(1'000'000'000)) return false;
        if (!graph_->inputController->isRunning() && !executor_.advanceToNextTimer()) break;
    }
    return graph_->inputController->isRunning() && settle();
}

bool AcceptanceDesk::settle(uint64_t horizonNanoseconds) {
    auto& system = eventservices::SimulatedInputSystem::shared();
    const uint64_t horizon = Clock::uptimeNanoseconds() + horizonNanoseconds;
    for (int round = 0; round < 4000; ++round) {
        if (!system.waitUntilIdle()) return false;
        executor_.runUntilIdle();
        if (!drainOffMainReads(executor_)) return false;
        if (system.waitUntilIdle() && executor_.hasReadyJobs()) continue;
        const std::optional<uint64_t> next = executor_.nextTimerDeadline();
        if (!next || *next > horizon) return true;
        executor_.advanceToNextTimer();
    }
    return false;
}

bool AcceptanceDesk::type(std::u16string_view text) {
    return eventservices::SimulatedHIDSource::typeText(text) && settle();
}

bool AcceptanceDesk::press(uint16_t keyCode, uint64_t flags, std::u16string_view characters) {
    return eventservices::SimulatedHIDSource::keyDown(keyCode, flags, characters) &&
           eventservices::SimulatedHIDSource::keyUp(keyCode, flags, characters) && settle();
}

bool AcceptanceDesk::click(double x, double y) {
    const eventservices::EventLocation location{.x = x, .y = y};
    return eventservices::SimulatedHIDSource::mouse(eventservices::EventType::leftMouseDown, location) && settle() &&
           eventservices::SimulatedHIDSource::mouse(eventservices::EventType::leftMouseUp, location) && settle();
}

std::optional<FocusedField> AcceptanceDesk::focusedField(int32_t process) const {
    std::optional<FocusedField> found;
    host()->modifyElements(process, [&](ax::SimulatedElement& element) {
        const auto* field = ax::SimulatedTextField::of(element);
        if (found || !field || !field->focused()) return;
        found = FocusedField{.elementId = element.id, .text = field->text(), .selection = field->selection(), .caret = std::nullopt};
        if (field->selection().length == 0) found->caret = field->boundsForRange(field->selection());
    });
    return found;
}

void AcceptanceDesk::emptyFocusedField(int32_t process) {
    host()->modifyElements(process, [](ax::SimulatedElement& element) {
        auto* field = ax::SimulatedTextField::of(element);
        if (field && field->focused()) field->setText("", ax::Range{0, 0});
    });
}

std::optional<desktop::PanelRecord> AcceptanceDesk::visiblePanel() const {
    const auto panels = desktop().visiblePanels();
    if (panels.empty()) return std::nullopt;
    return panels.back();
}

std::string AcceptanceDesk::ghostText() const {
    const auto panel = visiblePanel();
    return panel ? panel->content.text : std::string();
}

size_t AcceptanceDesk::requestCount(int32_t process) const {
    size_t count = 0;
    for (const auto& request : host()->requests()) count += request.processIdentifier == process ? 1 : 0;
    return count;
}

size_t AcceptanceDesk::requestCount(int32_t process, std::string_view elementId) const {
    size_t count = 0;
    for (const auto& request : host()->requests()) {
        count += request.processIdentifier == process && request.elementId == elementId ? 1 : 0;
    }
    return count;
}

}  // namespace corvaline::acceptance
