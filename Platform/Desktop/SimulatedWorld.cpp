#include "Platform/Desktop/SimulatedWorld.h"

#include "Platform/Accessibility/SimulatedAccessibilityFixtureNumbers.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedEventHost.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <type_traits>

namespace corvaline::desktop {

namespace {

using Json = nlohmann::json;

std::string readFile(const std::filesystem::path& file) {
    std::ifstream stream(file);
    if (!stream) throw SimulatedWorldError(file.string() + ": cannot be read");
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// Fails on keys a block does not know, so that a misspelt key is not silently ignored.
void expectKeys(const Json& object, std::initializer_list<std::string_view> known, const std::string& where) {
    if (!object.is_object()) throw SimulatedWorldError(where + " must be an object");
    for (const auto& [key, value] : object.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            throw SimulatedWorldError(where + ": unknown key \"" + key + "\"");
        }
    }
}

template <class T>
T field(const Json& object, const char* key, T fallback, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end()) return fallback;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        // Kind and range first: a fraction or a number out of range is never converted.
        if (const auto value = ax::fixtureInteger<T>(*found)) return *value;
        throw SimulatedWorldError(where + ": \"" + key + "\" needs a whole number from " +
                                  std::to_string(std::numeric_limits<T>::min()) + " to " +
                                  std::to_string(std::numeric_limits<T>::max()));
    } else {
        try {
            return found->get<T>();
        } catch (const Json::exception&) {
            throw SimulatedWorldError(where + ": \"" + key + "\" has the wrong type");
        }
    }
}

// Element identities are for tests that need a known hash; in a world they would only collide
// when a page is shown again. A live field's scripted caret bounds for text markers describe the
// fixture's one caret; in a world the field is typed into, so its markers' bounds come from its
// layout.
void adaptToWorld(Json& element) {
    if (!element.is_object()) return;
    element.erase("identity");
    if (element.contains("editable")) {
        if (auto parameterized = element.find("parameterized");
            parameterized != element.end() && parameterized->is_object() && parameterized->erase("AXBoundsForTextMarkerRange") != 0) {
            if (parameterized->empty()) element.erase("parameterized");
            element["editable"]["markerBounds"] = true;
        }
    }
    if (auto children = element.find("children"); children != element.end() && children->is_array()) {
        for (auto& child : *children) adaptToWorld(child);
    }
}

// The fixture as this world runs it: under the world's process identifier. The application keeps
// the fixture's own name (a world's name only labels it).
std::string pageJSON(const SimulatedWorld::Application& application, const SimulatedWorld::Page& page) {
    Json fixture;
    try {
        fixture = jsontext::parseOrThrow(readFile(page.fixture));
    } catch (const Json::parse_error& error) {
        throw SimulatedWorldError(page.fixture.string() + ": " + error.what());
    }
    if (!fixture.is_object() || !fixture.contains("application") || !fixture["application"].is_object()) {
        throw SimulatedWorldError(page.fixture.string() + ": no application");
    }
    fixture["application"]["processIdentifier"] = application.processIdentifier;
    if (fixture.contains("root")) adaptToWorld(fixture["root"]);
    return jsontext::dump(fixture);
}

std::string fixtureApplicationName(const std::filesystem::path& fixture) {
    try {
        const auto json = jsontext::parseOrThrow(readFile(fixture));
        return json.at("application").at("name").get<std::string>();
    } catch (const Json::exception&) {
        throw SimulatedWorldError(fixture.string() + ": the application has no name");
    }
}

int32_t fixtureProcessIdentifier(const std::filesystem::path& fixture) {
    std::optional<int32_t> identifier;
    try {
        const auto json = jsontext::parseOrThrow(readFile(fixture));
        identifier = ax::fixtureInteger<int32_t>(json.at("application").at("processIdentifier"));
    } catch (const Json::exception&) {
    }
    if (!identifier) throw SimulatedWorldError(fixture.string() + ": the application has no process identifier");
    return *identifier;
}

}  // namespace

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
    Json json;
    try {
        json = jsontext::parseOrThrow(readFile(file));
    } catch (const Json::parse_error& error) {
        throw SimulatedWorldError(name + ": " + error.what());
    }
    expectKeys(json, {"screen", "permissions", "pasteboard", "front", "applications"}, name);

    std::shared_ptr<SimulatedWorld> world(new SimulatedWorld());
    const auto base = file.parent_path();
    const auto applications = json.value("applications", Json::array());
    if (!applications.is_array()) throw SimulatedWorldError(name + ": \"applications\" must be a list");
    std::set<int32_t> processes;
    std::set<std::string> names;
    for (size_t index = 0; index < applications.size(); ++index) {
        const auto& entry = applications[index];
        const std::string where = name + ": application " + std::to_string(index + 1);
        expectKeys(entry, {"name", "processIdentifier", "fixture", "pages", "selectedPage"}, where);
        Application application;
        if (entry.contains("fixture") == entry.contains("pages")) {
            throw SimulatedWorldError(where + " needs either \"fixture\" or \"pages\"");
        }
        if (entry.contains("fixture")) {
            application.pages.push_back(Page{.title = {}, .fixture = base / field<std::string>(entry, "fixture", {}, where)});
        } else {
            const auto& pages = entry["pages"];
            if (!pages.is_array() || pages.empty()) throw SimulatedWorldError(where + ": \"pages\" must be a non-empty list");
            for (const auto& page : pages) {
                expectKeys(page, {"title", "fixture"}, where + ", page");
                if (!page.contains("fixture")) throw SimulatedWorldError(where + ": a page needs a \"fixture\"");
                application.pages.push_back(Page{.title = field<std::string>(page, "title", {}, where),
                                                 .fixture = base / field<std::string>(page, "fixture", {}, where)});
            }
        }
        application.selectedPage = field<size_t>(entry, "selectedPage", 0, where);
        if (application.selectedPage >= application.pages.size()) {
            throw SimulatedWorldError(where + ": \"selectedPage\" names no page");
        }
        application.processIdentifier =
            field<int32_t>(entry, "processIdentifier", 0, where);
        if (application.processIdentifier == 0) {
            application.processIdentifier = fixtureProcessIdentifier(application.pages.front().fixture);
        }
        application.name = field<std::string>(entry, "name", {}, where);
        if (application.name.empty()) application.name = fixtureApplicationName(application.pages.front().fixture);
        if (!processes.insert(application.processIdentifier).second) {
            throw SimulatedWorldError(where + ": process " + std::to_string(application.processIdentifier) + " is taken");
        }
        if (!names.insert(application.name).second) {
            throw SimulatedWorldError(where + ": the name \"" + application.name + "\" is taken");
        }
        world->applications_.push_back(std::move(application));
    }

    std::optional<Screen> screen;
    if (json.contains("screen")) {
        const auto& entry = json["screen"];
        expectKeys(entry, {"size", "menuBarHeight", "scale"}, name + ": screen");
        const auto size = field<std::vector<double>>(entry, "size", {1440, 900}, name + ": screen");
        if (size.size() != 2 || size[0] <= 0 || size[1] <= 0) {
            throw SimulatedWorldError(name + ": screen: \"size\" needs a positive width and height");
        }
        const double menuBar = std::clamp(field<double>(entry, "menuBarHeight", 25, name + ": screen"), 0.0, size[1]);
        screen = Screen{.frame = Rect{{0, 0}, {size[0], size[1]}},
                        .visibleFrame = Rect{{0, 0}, {size[0], size[1] - menuBar}},
                        .backingScaleFactor = field<double>(entry, "scale", 1, name + ": screen")};
    }
    const auto permissions = json.value("permissions", Json::object());
    expectKeys(permissions, {"accessibility", "listenEvents", "postEvents"}, name + ": permissions");
    std::optional<std::string> front;
    if (json.contains("front")) front = field<std::string>(json, "front", {}, name);

    auto& desktop = SimulatedDesktop::shared();
    desktop.reset();
    if (screen) desktop.setScreens({*screen});
    desktop.setAccessibilityTrusted(field<bool>(permissions, "accessibility", true, name));
    auto& events = eventservices::SimulatedEventHost::shared();
    events.setListenEventAccess(field<bool>(permissions, "listenEvents", true, name));
    events.setPostEventAccess(field<bool>(permissions, "postEvents", true, name));
    if (json.contains("pasteboard")) Pasteboard::general()->setString(field<std::string>(json, "pasteboard", {}, name));

    for (auto& application : world->applications_) world->launchPage(application, false);
    if (front) {
        world->front_ = world->processNamed(*front);
        if (!world->front_) throw SimulatedWorldError(name + ": no application named \"" + *front + "\" to put in front");
        desktop.activate(*world->front_);
    }
    return world;
}

void SimulatedWorld::launchPage(Application& application, bool replacing) {
    const auto& page = application.pages.at(application.selectedPage);
    auto& desktop = SimulatedDesktop::shared();
    const auto json = pageJSON(application, page);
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
