#include "Platform/Desktop/SimulatedDesktop.h"

#include "Platform/Desktop/Internal/SimulatedDesktopObservers.h"

#include "Platform/Desktop/Font.h"

#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/EventServices/KeyboardLayout.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <algorithm>
#include <cmath>

namespace corvaline::desktop {

using eventservices::Event;

namespace {

constexpr std::string_view defaultOwnBundleIdentifier = "com.corvaline.Corvaline";

Screen defaultScreen() {
    return Screen{.frame = Rect{{0, 0}, {1440, 900}}, .visibleFrame = Rect{{0, 0}, {1440, 875}}, .backingScaleFactor = 1};
}

}  // namespace

SimulatedDesktop& SimulatedDesktop::shared() {
    // Never destroyed: the input system's dispatch thread may still deliver while the process exits.
    static SimulatedDesktop& desktop = *new SimulatedDesktop();
    return desktop;
}

SimulatedDesktop::SimulatedDesktop() : state_(std::make_unique<Locked<State>>()) { reset(); }

SimulatedDesktop::~SimulatedDesktop() = default;

void SimulatedDesktop::reset() {
    // Events posted before the reset reach the desktop they were posted on: a key a test posted
    // without waiting for it never types into the next test's field.
    eventservices::SimulatedInputSystem::shared().waitUntilIdle();
    auto host = ax::SimulatedAccessibilityHost::make();
    // Web pages lay their documents out in the desktop's fonts.
    host->setTextMeasure([](const std::string& name, double size, std::string_view text) -> std::optional<double> {
        const auto font = Font::named(name, size);
        if (!font) return std::nullopt;
        return font->width(text);
    });
    // This process runs on the desktop too.
    const auto self = eventservices::currentProcessIdentifier();
    auto fresh = State{.accessibility = host, .ownBundleIdentifier = std::string(defaultOwnBundleIdentifier), .screens = {defaultScreen()}};
    fresh.applications.emplace(self, RunningApplication{.processIdentifier = self,
                                                        .bundleIdentifier = std::string(defaultOwnBundleIdentifier),
                                                        .localizedName = "Corvaline",
                                                        .launchDate = Clock::now(),
                                                        .bundleLocation = "/Applications/Corvaline.app",
                                                        .iconName = std::nullopt});
    // Observers and monitors outlive a reset: their owners remove them.
    auto waiting = state_->withLock([&](State& state) {
        fresh.activationObservers = std::move(state.activationObservers);
        fresh.screenObservers = std::move(state.screenObservers);
        fresh.terminationObservers = std::move(state.terminationObservers);
        fresh.panelObservers = std::move(state.panelObservers);
        fresh.monitors = std::move(state.monitors);
        fresh.inputObservers = std::move(state.inputObservers);
        auto waitingAlerts = std::move(state.waitingAlerts);
        state = std::move(fresh);
        return waitingAlerts;
    });
    ax::SimulatedAccessibilityHost::install(host);
    eventservices::SimulatedEventHost::shared().reset();
    eventservices::KeyboardLayout::reset();
    auto& input = eventservices::SimulatedInputSystem::shared();
    input.reset();
    input.setApplicationInputHandler(
        [this](int32_t processIdentifier, const Event& event) { receive(processIdentifier, event); });
    for (const auto& alert : waiting) {
        alert->answer.tryResume(std::nullopt);
    }
}

std::shared_ptr<ax::SimulatedAccessibilityHost> SimulatedDesktop::accessibility() const {
    return state_->get(&State::accessibility);
}

void SimulatedDesktop::setAccessibilityTrusted(bool trusted) {
    accessibility()->setProcessTrusted(trusted);
    eventservices::SimulatedEventHost::shared().setAccessibilityTrusted(trusted);
}

// MARK: Applications

void SimulatedDesktop::registerApplication(int32_t processIdentifier, const LaunchOptions& options) {
    const auto application = accessibility()->application(processIdentifier);
    RunningApplication running{.processIdentifier = processIdentifier};
    if (application) {
        if (!application->bundleIdentifier.empty()) running.bundleIdentifier = application->bundleIdentifier;
        if (!application->name.empty()) running.localizedName = application->name;
    }
    if (options.hasLaunchDate) running.launchDate = options.launchDate.value_or(Clock::now());
    running.bundleLocation = options.bundleLocation;
    if (!running.bundleLocation && running.localizedName) {
        running.bundleLocation = "/Applications/" + *running.localizedName + ".app";
    }
    running.iconName = options.iconName;
    state_->withLock([&](State& state) { state.applications.insert_or_assign(processIdentifier, std::move(running)); });
}

int32_t SimulatedDesktop::launch(const std::string& fixture, LaunchOptions options) {
    const auto processIdentifier = accessibility()->loadApplication(fixture);
    registerApplication(processIdentifier, options);
    return processIdentifier;
}

int32_t SimulatedDesktop::launchFromJSON(std::string_view json, LaunchOptions options) {
    const auto processIdentifier = accessibility()->loadApplicationFromJSON(json);
    registerApplication(processIdentifier, options);
    return processIdentifier;
}

void SimulatedDesktop::launch(RunningApplication application) {
    const auto processIdentifier = application.processIdentifier;
    if (accessibility()->application(processIdentifier)) {
        throw ax::SimulatedFixtureError("process " + std::to_string(processIdentifier) + " is already running");
    }
    const bool added = state_->withLock(
        [&](State& state) { return state.applications.emplace(processIdentifier, std::move(application)).second; });
    if (!added) {
        throw ax::SimulatedFixtureError("process " + std::to_string(processIdentifier) + " is already running");
    }
}

void SimulatedDesktop::activate(int32_t processIdentifier) {
    auto [application, observers] = state_->withLock([&](State& state) {
        const auto found = state.applications.find(processIdentifier);
        if (found == state.applications.end()) {
            throw ax::SimulatedFixtureError("no application with process " + std::to_string(processIdentifier));
        }
        state.front = processIdentifier;
        std::erase(state.frontHistory, processIdentifier);
        state.frontHistory.push_back(processIdentifier);
        return std::pair(std::optional(found->second), state.activationObservers);
    });
    eventservices::SimulatedInputSystem::shared().setFrontProcess(processIdentifier);
    notify(observers, application);
}

void SimulatedDesktop::stepBack(int32_t processIdentifier) {
    const auto previous = state_->withLock([&](State& state) -> std::optional<int32_t> {
        if (state.front != processIdentifier) return std::nullopt;
        std::erase(state.frontHistory, processIdentifier);
        for (auto entry = state.frontHistory.rbegin(); entry != state.frontHistory.rend(); ++entry) {
            if (state.applications.count(*entry) != 0) return *entry;
        }
        return std::nullopt;
    });
    if (previous) {
        activate(*previous);
    } else if (frontProcess() == processIdentifier) {
        deactivate();
    }
}

void SimulatedDesktop::deactivate() {
    state_->set(&State::front, std::nullopt);
    eventservices::SimulatedInputSystem::shared().setFrontProcess(std::nullopt);
}

void SimulatedDesktop::terminate(int32_t processIdentifier) {
    const bool wasFront = state_->withLock([&](State& state) {
        state.applications.erase(processIdentifier);
        if (state.front != processIdentifier) return false;
        state.front.reset();
        return true;
    });
    accessibility()->terminate(processIdentifier);
    if (wasFront) eventservices::SimulatedInputSystem::shared().setFrontProcess(std::nullopt);
}

std::optional<RunningApplication> SimulatedDesktop::application(int32_t processIdentifier) const {
    return state_->withLock([&](const State& state) -> std::optional<RunningApplication> {
        const auto found = state.applications.find(processIdentifier);
        if (found == state.applications.end()) return std::nullopt;
        return found->second;
    });
}

std::vector<RunningApplication> SimulatedDesktop::applications() const {
    return state_->withLock([](const State& state) {
        std::vector<RunningApplication> running;
        for (const auto& [processIdentifier, application] : state.applications) running.push_back(application);
        return running;
    });
}

std::optional<int32_t> SimulatedDesktop::frontProcess() const {
    return state_->get(&State::front);
}

void SimulatedDesktop::focus(int32_t processIdentifier, std::string_view elementId) {
    const auto host = accessibility();
    const auto target = host->element(processIdentifier, elementId);  // throws for an unknown element
    bool isField = false;
    host->modifyElement(processIdentifier, elementId,
                        [&](ax::SimulatedElement& element) { isField = ax::SimulatedTextField::of(element) != nullptr; });
    if (!isField) {
        throw ax::SimulatedFixtureError("element \"" + std::string(elementId) + "\" is not a live text field");
    }
    // The field's window comes to the front when the application names one.
    std::optional<std::string> windowId;
    std::map<uint64_t, std::string> windowOf;
    host->modifyElements(processIdentifier, [&](ax::SimulatedElement& element) {
        const auto role = element.attributes.find("AXRole");
        const auto* roleName = role != element.attributes.end() && role->second.value ? role->second.value->asString() : nullptr;
        if (roleName && *roleName == "AXWindow") {
            windowOf[element.identity] = element.id;
        } else if (element.parent && windowOf.count(*element.parent) != 0) {
            windowOf[element.identity] = windowOf[*element.parent];
        }
        if (element.id == elementId && windowOf.count(element.identity) != 0) windowId = windowOf[element.identity];
    });
    const auto window = windowId ? std::optional(host->element(processIdentifier, *windowId)) : std::nullopt;
    bool root = true;
    host->modifyElements(processIdentifier, [&](ax::SimulatedElement& element) {
        if (root) {
            element.attributes.insert_or_assign("AXFocusedUIElement", ax::Answer::of(ax::Value::element(target)));
            if (window && element.attributes.count("AXFocusedWindow") != 0) {
                element.attributes.insert_or_assign("AXFocusedWindow", ax::Answer::of(ax::Value::element(*window)));
            }
        }
        root = false;
        if (auto* field = ax::SimulatedTextField::of(element)) field->setFocused(element.id == elementId);
    });
}

std::optional<SimulatedDesktop::FieldContents> SimulatedDesktop::focusedField(int32_t processIdentifier) const {
    std::optional<FieldContents> contents;
    accessibility()->visitElements(processIdentifier, [&](const ax::SimulatedElement& element) {
        const auto* field = ax::SimulatedTextField::of(element);
        if (!contents && field && field->focused()) contents = FieldContents{field->text(), field->selection()};
    });
    return contents;
}

void SimulatedDesktop::setOwnBundleIdentifier(std::optional<std::string> bundleIdentifier) {
    state_->withLock([&](State& state) {
        const auto self = state.applications.find(eventservices::currentProcessIdentifier());
        if (self != state.applications.end()) self->second.bundleIdentifier = bundleIdentifier;
        state.ownBundleIdentifier = std::move(bundleIdentifier);
    });
}

std::optional<std::string> SimulatedDesktop::ownBundleIdentifier() const {
    return state_->get(&State::ownBundleIdentifier);
}

}  // namespace corvaline::desktop
