#include "Platform/Desktop/SimulatedWorld.h"

#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Desktop/Internal/SimulatedWorldFile.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedEventHost.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace corvaline::desktop {

std::filesystem::path SimulatedWorld::chosenFile() {
    if (const char* chosen = std::getenv("CORVALINE_SIMULATED_WORLD"); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    return defaultFile();
}

std::filesystem::path SimulatedWorld::defaultFile() {
    return std::filesystem::path(CORVALINE_WORLDS_DIR) / "default.json";
}

std::shared_ptr<SimulatedWorld> SimulatedWorld::load(const std::filesystem::path& file) {
    const std::string name = file.string();
    try {
        return loadChecked(file);
    } catch (const SimulatedWorldError& error) {
        // A fixture's fault names the fixture; say which world asked for it.
        if (std::string_view(error.what()).starts_with(name)) throw;
        throw SimulatedWorldError(name + ": " + error.what());
    }
}

std::shared_ptr<SimulatedWorld> SimulatedWorld::loadChecked(const std::filesystem::path& file) {
    const std::string name = file.string();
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
        throw SimulatedWorldError(page.fixture.string() + ": " + error.what());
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

bool SimulatedWorld::selectPage(int32_t processIdentifier, size_t page) {
    const auto found = std::find_if(applications_.begin(), applications_.end(), [&](const Application& application) {
        return application.processIdentifier == processIdentifier;
    });
    if (found == applications_.end() || page >= found->pages.size()) return false;
    if (page == found->selectedPage) return true;
    auto& desktop = SimulatedDesktop::shared();
    const auto host = desktop.accessibility();

    auto& leaving = savedFields_[{processIdentifier, found->selectedPage}];
    leaving.clear();
    host->modifyElements(processIdentifier, [&](ax::SimulatedElement& element) {
        if (const auto* live = ax::SimulatedTextField::of(element)) {
            leaving[element.id] = FieldState{.text = live->text(),
                                             .selectionLocation = live->selection().location,
                                             .selectionLength = live->selection().length,
                                             .focused = live->focused()};
        }
    });

    found->selectedPage = page;
    launchPage(*found, true);

    const auto saved = savedFields_.find({processIdentifier, page});
    if (saved == savedFields_.end()) return true;
    std::optional<std::string> focused;
    host->modifyElements(processIdentifier, [&](ax::SimulatedElement& element) {
        auto* live = ax::SimulatedTextField::of(element);
        const auto state = saved->second.find(element.id);
        if (!live || state == saved->second.end()) return;
        live->setText(state->second.text, ax::Range{state->second.selectionLocation, state->second.selectionLength});
        if (state->second.focused) focused = element.id;
    });
    if (focused) desktop.focus(processIdentifier, *focused);
    return true;
}

}  // namespace corvaline::desktop
