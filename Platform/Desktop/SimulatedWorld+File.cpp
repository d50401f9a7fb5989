// Reading a world file and the fixtures of its pages.

#include "Platform/Desktop/Internal/SimulatedWorldFile.h"

#include "Platform/Accessibility/SimulatedAccessibilityFixtureNumbers.h"
#include "Platform/Core/JSONText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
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

std::string simulatedWorldPageJSON(const SimulatedWorld::Application& application, const SimulatedWorld::Page& page) {
    Json fixture;
    try {
        fixture = jsontext::parseOrThrow(readFile(page.fixture));
    } catch (const Json::parse_error& error) {
        throw SimulatedWorldError(page.fixture + ": " + error.what());
    }
    if (!fixture.is_object() || !fixture.contains("application") || !fixture["application"].is_object()) {
        throw SimulatedWorldError(page.fixture + ": no application");
    }
    fixture["application"]["processIdentifier"] = application.processIdentifier;
    if (fixture.contains("root")) adaptToWorld(fixture["root"]);
    return jsontext::dump(fixture);
}

SimulatedWorldFile readSimulatedWorldFile(const std::string& file) {
    const std::string& name = file;
    Json json;
    try {
        json = jsontext::parseOrThrow(readFile(file));
    } catch (const Json::parse_error& error) {
        throw SimulatedWorldError(name + ": " + error.what());
    }
    expectKeys(json, {"screen", "permissions", "pasteboard", "front", "applications"}, name);

    SimulatedWorldFile world;
    const auto base = std::filesystem::path(file).parent_path();
    const auto applications = json.value("applications", Json::array());
    if (!applications.is_array()) throw SimulatedWorldError(name + ": \"applications\" must be a list");
    std::set<int32_t> processes;
    std::set<std::string> names;
    for (size_t index = 0; index < applications.size(); ++index) {
        const auto& entry = applications[index];
        const std::string where = name + ": application " + std::to_string(index + 1);
        expectKeys(entry, {"name", "processIdentifier", "fixture", "pages", "selectedPage"}, where);
        SimulatedWorld::Application application;
        if (entry.contains("fixture") == entry.contains("pages")) {
            throw SimulatedWorldError(where + " needs either \"fixture\" or \"pages\"");
        }
        if (entry.contains("fixture")) {
            application.pages.push_back(
                SimulatedWorld::Page{.title = {}, .fixture = (base / field<std::string>(entry, "fixture", {}, where)).string()});
        } else {
            const auto& pages = entry["pages"];
            if (!pages.is_array() || pages.empty()) throw SimulatedWorldError(where + ": \"pages\" must be a non-empty list");
            for (const auto& page : pages) {
                expectKeys(page, {"title", "fixture"}, where + ", page");
                if (!page.contains("fixture")) throw SimulatedWorldError(where + ": a page needs a \"fixture\"");
                application.pages.push_back(SimulatedWorld::Page{.title = field<std::string>(page, "title", {}, where),
                                                                 .fixture = (base / field<std::string>(page, "fixture", {}, where)).string()});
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
        world.applications.push_back(std::move(application));
    }

    if (json.contains("screen")) {
        const auto& entry = json["screen"];
        expectKeys(entry, {"size", "menuBarHeight", "scale"}, name + ": screen");
        const auto size = field<std::vector<double>>(entry, "size", {1440, 900}, name + ": screen");
        if (size.size() != 2 || size[0] <= 0 || size[1] <= 0) {
            throw SimulatedWorldError(name + ": screen: \"size\" needs a positive width and height");
        }
        const double menuBar = std::clamp(field<double>(entry, "menuBarHeight", 25, name + ": screen"), 0.0, size[1]);
        world.screen = Screen{.frame = Rect{{0, 0}, {size[0], size[1]}},
                              .visibleFrame = Rect{{0, 0}, {size[0], size[1] - menuBar}},
                              .backingScaleFactor = field<double>(entry, "scale", 1, name + ": screen")};
    }
    const auto permissions = json.value("permissions", Json::object());
    expectKeys(permissions, {"accessibility", "listenEvents", "postEvents"}, name + ": permissions");
    world.accessibilityTrusted = field<bool>(permissions, "accessibility", true, name);
    world.listenEventAccess = field<bool>(permissions, "listenEvents", true, name);
    world.postEventAccess = field<bool>(permissions, "postEvents", true, name);
    if (json.contains("pasteboard")) world.pasteboard = field<std::string>(json, "pasteboard", {}, name);
    if (json.contains("front")) world.front = field<std::string>(json, "front", {}, name);
    return world;
}

}  // namespace corvaline::desktop
