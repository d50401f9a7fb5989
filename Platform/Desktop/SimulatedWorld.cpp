#include "Platform/Desktop/SimulatedWorld.h"

#include "Platform/Accessibility/AXValue.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Desktop/Internal/SimulatedWorldFile.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedEventHost.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

namespace corvaline::desktop {

std::string SimulatedWorld::chosenFile() {
    if (const char* chosen = std::getenv("CORVALINE_SIMULATED_WORLD"); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    return defaultFile();
}

std::string SimulatedWorld::defaultFile() {
    return (std::filesystem::path(CORVALINE_WORLDS_DIR) / "default.json").string();
}

std::shared_ptr<SimulatedWorld> SimulatedWorld::load(const std::string& file) {
    const std::string& name = file;
    try {
        return loadChecked(file);
    } catch (const SimulatedWorldError& error) {
        // A fixture's fault names the fixture; say which world asked for it.
        if (std::string_view(error.what()).starts_with(name)) throw;
        throw SimulatedWorldError(name + ": " + error.what());
    }
}

std::shared_ptr<SimulatedWorld> SimulatedWorld::loadChecked(const std::string& file) {
    const std::string& name = file;
    SimulatedWorldFile read = readSimulatedWorldFile(file);
    std::shared_ptr<SimulatedWorld> world(new SimulatedWorld());
    world->applications_ = std::move(read.applications);

    auto& desktop = SimulatedDesktop::shared();
    desktop.reset();
    if (read.screen) desktop.setScreens({*read.screen});
    desktop.setAccessibilityTrusted(read.accessibilityTrusted);
    auto& events = eventservices::SimulatedEventHost::shared();
    events.setListenEventAccess(read.listenEventAccess);
    events.setPostEventAccess(read.postEventAccess);
    if (read.pasteboard) Pasteboard::general()->setString(*read.pasteboard);

    for (auto& application : world->applications_) world->launchPage(application, false);
    if (read.front) {
        world->front_ = world->processNamed(*read.front);
        if (!world->front_) throw SimulatedWorldError(name + ": no application named \"" + *read.front + "\" to put in front");
        desktop.activate(*world->front_);
    }
    return world;
}

void SimulatedWorld::launchPage(Application& application, bool replacing) {
    const auto& page = application.pages.at(application.selectedPage);
    auto& desktop = SimulatedDesktop::shared();
    const auto json = simulatedWorldPageJSON(application, page);
    try {
        if (replacing) {
            desktop.accessibility()->terminate(application.processIdentifier);
            desktop.accessibility()->loadApplicationFromJSON(json);
        } else {
            desktop.launchFromJSON(json);
        }
    } catch (const ax::SimulatedFixtureError& error) {
        throw SimulatedWorldError(page.fixture + ": " + error.what());
    }
}

const SimulatedWorld::Application* SimulatedWorld::application(int32_t processIdentifier) const {
    const auto found = std::find_if(applications_.begin(), applications_.end(), [&](const Application& application) {
        return application.processIdentifier == processIdentifier;
    });
    return found == applications_.end() ? nullptr : &*found;
}

std::optional<int32_t> SimulatedWorld::processNamed(std::string_view name) const {
    for (const auto& application : applications_) {
        if (application.name == name) return application.processIdentifier;
    }
    return std::nullopt;
}

SimulatedWorld::Application* SimulatedWorld::find(int32_t processIdentifier) {
    const auto found = std::find_if(applications_.begin(), applications_.end(), [&](const Application& application) {
        return application.processIdentifier == processIdentifier;
    });
    return found == applications_.end() ? nullptr : &*found;
}

bool SimulatedWorld::selectPage(int32_t processIdentifier, size_t page) {
    auto* found = find(processIdentifier);
    if (!found || page >= found->pages.size()) return false;
    if (page == found->selectedPage) return true;
    if (!found->windowClosed) saveFields(*found);
    found->selectedPage = page;
    found->windowClosed = false;
    launchPage(*found, true);
    restoreFields(*found);
    return true;
}

bool SimulatedWorld::closeWindow(int32_t processIdentifier) {
    auto* found = find(processIdentifier);
    if (!found || found->windowClosed) return false;
    const auto host = SimulatedDesktop::shared().accessibility();
    const auto running = host->application(processIdentifier);
    if (!running) return false;
    saveFields(*found);
    found->windowClosed = true;
    host->terminate(processIdentifier);
    ax::SimulatedElement root;
    root.id = "application";
    root.attributes["AXRole"] = ax::Answer::of(ax::Value::string("AXApplication"));
    root.attributes["AXTitle"] = ax::Answer::of(ax::Value::string(running->name));
    root.attributes["AXWindows"] = ax::Answer::of(ax::Value::list({}));
    host->launch(*running, std::move(root));
    return true;
}

bool SimulatedWorld::reopenWindow(int32_t processIdentifier) {
    auto* found = find(processIdentifier);
    if (!found || !found->windowClosed) return false;
    found->windowClosed = false;
    launchPage(*found, true);
    restoreFields(*found);
    return true;
}

void SimulatedWorld::saveFields(const Application& application) {
    auto& leaving = savedFields_[{application.processIdentifier, application.selectedPage}];
    leaving.clear();
    SimulatedDesktop::shared().accessibility()->modifyElements(application.processIdentifier, [&](ax::SimulatedElement& element) {
        if (const auto* live = ax::SimulatedTextField::of(element)) {
            leaving[element.id] = FieldState{.text = live->text(),
                                             .selectionLocation = live->selection().location,
                                             .selectionLength = live->selection().length,
                                             .focused = live->focused()};
        }
    });
}

void SimulatedWorld::restoreFields(const Application& application) {
    const auto saved = savedFields_.find({application.processIdentifier, application.selectedPage});
    if (saved == savedFields_.end()) return;
    auto& desktop = SimulatedDesktop::shared();
    std::optional<std::string> focused;
    desktop.accessibility()->modifyElements(application.processIdentifier, [&](ax::SimulatedElement& element) {
        auto* live = ax::SimulatedTextField::of(element);
        const auto state = saved->second.find(element.id);
        if (!live || state == saved->second.end()) return;
        live->setText(state->second.text, ax::Range{state->second.selectionLocation, state->second.selectionLength});
        if (state->second.focused) focused = element.id;
    });
    if (focused) desktop.focus(application.processIdentifier, *focused);
}

}  // namespace corvaline::desktop
