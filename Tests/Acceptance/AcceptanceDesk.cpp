#include "Tests/Acceptance/AcceptanceDeskCore.h"
#include "Tests/Acceptance/AcceptanceDeskParts.h"
#include "Tests/Acceptance/AcceptanceFixtureFiles.h"
#include "Tests/Acceptance/OffMainReads.h"

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Desktop/SimulatedWorld.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/TrigramInferenceBackend.h"
#include "Tests/Main/Settle.h"

#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace corvaline::acceptance {

namespace {

using eventservices::SimulatedHIDSource;

int32_t freshProcess() {
    static std::atomic<int32_t> next{810'000};
    return next++;
}

bool mouse(eventservices::EventType type, double x, double y) {
    return SimulatedHIDSource::mouse(type, eventservices::EventLocation{.x = x, .y = y});
}

}  // namespace

std::filesystem::path fixturesDirectory() { return CORVALINE_FIXTURES_DIR; }

AcceptanceDesk::AcceptanceDesk(TestExecutor& executor, Engine engine) : executor_(executor) {
    desk::prepareHome(executor_);
    desktop().reset();
    desktop().setScreens({desktop::Screen{
        .frame = {{0, 0}, {1440, 900}}, .visibleFrame = {{0, 0}, {1440, 875}}, .backingScaleFactor = 2}});
    desktop().setAccessibilityTrusted(true);
    std::shared_ptr<InferenceBackend> backend = backend_;
    if (engine == Engine::real) backend = TrigramInferenceBackend::make(ModelCacheConfiguration::standard());
    previousEngine_ = desk::installEngine(std::move(backend));
}

AcceptanceDesk::~AcceptanceDesk() {
    if (graph_) {
        desk::stopInput(executor_, *graph_);
        eventservices::SimulatedInputSystem::shared().waitUntilIdle();
        executor_.runUntilIdle();
        desk::detachUsageRecorder();
        graph_.reset();
        executor_.runUntilIdle();
    }
    while (desktop().answerAlert(std::nullopt)) {
    }
    executor_.runUntilIdle();
    desk::restoreEngine(previousEngine_);
    world_.reset();
    desktop().reset();
    if (!worldCopy_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(worldCopy_.parent_path(), ignored);
    }
}

desktop::SimulatedDesktop& AcceptanceDesk::desktop() const { return desktop::SimulatedDesktop::shared(); }

std::shared_ptr<ax::SimulatedAccessibilityHost> AcceptanceDesk::host() const { return desktop().accessibility(); }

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
    graph_ = desk::launchApplication();
    for (int round = 0; round < 200 && !desk::inputRuns(*graph_); ++round) {
        if (!settle(1'000'000'000)) return false;
        if (!desk::inputRuns(*graph_) && !executor_.advanceToNextTimer()) break;
    }
    return desk::inputRuns(*graph_) && settle();
}

bool AcceptanceDesk::settle(uint64_t horizonNanoseconds) {
    auto& system = eventservices::SimulatedInputSystem::shared();
    return testing::settle(executor_, std::chrono::nanoseconds(horizonNanoseconds),
                           [&] { return system.waitUntilIdle() && drainOffMainReads(executor_); });
}

bool AcceptanceDesk::type(std::u16string_view text) { return SimulatedHIDSource::typeText(text) && settle(); }

bool AcceptanceDesk::press(uint16_t keyCode, uint64_t flags, std::u16string_view characters) {
    return SimulatedHIDSource::keyDown(keyCode, flags, characters) && SimulatedHIDSource::keyUp(keyCode, flags, characters) && settle();
}

bool AcceptanceDesk::click(double x, double y) {
    return mouse(eventservices::EventType::leftMouseDown, x, y) && settle() &&
           mouse(eventservices::EventType::leftMouseUp, x, y) && settle();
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
