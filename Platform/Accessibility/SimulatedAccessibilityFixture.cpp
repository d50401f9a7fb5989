// Loading a simulated application from a JSON fixture; the format is described in
// the README beside the fixtures. An element is read in SimulatedAccessibilityFixture+Element.cpp,
// its values in +Values.cpp and its live text field in +Editable.cpp.

#include "Platform/Accessibility/Internal/SimulatedFixtureReading.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

namespace corvaline::ax {

void fixture::fail(const std::string& message) { throw SimulatedFixtureError("fixture: " + message); }

namespace {

using namespace fixture;

constexpr size_t maximumFixtureDepth = 256;

}  // namespace

int32_t SimulatedAccessibilityHost::loadApplication(const std::string& fixture) {
    std::ifstream file(fixture);
    if (!file) {
        fail("cannot read " + fixture);
    }
    std::ostringstream text;
    text << file.rdbuf();
    try {
        return loadApplicationFromJSON(text.str());
    } catch (const SimulatedFixtureError& error) {
        throw SimulatedFixtureError(std::filesystem::path(fixture).filename().string() + ": " + error.what());
    }
}

int32_t SimulatedAccessibilityHost::loadApplicationFromJSON(std::string_view text) {
    Json json;
    try {
        json = jsontext::parseOrThrow(text);
    } catch (const Json::exception& error) {
        fail(error.what());
    }
    try {
        const auto& app = member(json, "application");
        SimulatedApplication application{
            .processIdentifier = integer<int32_t>(member(app, "processIdentifier"), "a process identifier"),
            .bundleIdentifier = member(app, "bundleIdentifier").get<std::string>(),
            .name = app.value("name", std::string()),
        };
        const auto processIdentifier = application.processIdentifier;

        state_.withLock([&](State& host) {
            if (host.applications.count(processIdentifier) != 0) {
                fail("process " + std::to_string(processIdentifier) + " is already running");
            }
            auto& state = host.applications[processIdentifier];
            state.application = std::move(application);
            try {
                // First the tree, so that attributes may name any element of it.
                std::vector<std::pair<uint64_t, const Json*>> loaded;
                std::function<void(const Json&, std::optional<uint64_t>, size_t)> insert =
                    [&](const Json& node, std::optional<uint64_t> parent, size_t depth) {
                        // The walks of a tree recurse: a tree deeper than any application's is refused
                        // before it can exhaust the stack.
                        if (depth > maximumFixtureDepth) {
                            fail("elements nested deeper than " + std::to_string(maximumFixtureDepth) + " levels");
                        }
                        SimulatedElement element{
                            .identity = node.contains("identity") ? integer<uint64_t>(node["identity"], "an identity") : 0,
                            .id = node.value("id", std::string())};
                        if (node.contains("invalidAfterRequests")) {
                            element.invalidAfterRequests =
                                integer<int64_t>(node["invalidAfterRequests"], "\"invalidAfterRequests\"");
                        }
                        if (node.contains("revealedBy")) {
                            element.revealedBy = node["revealedBy"].get<std::string>();
                        }
                        const auto identity = state.ids.at(insertLocked(host, state, parent, std::move(element)));
                        loaded.emplace_back(identity, &node);
                        if (node.contains("children")) {
                            for (const auto& child : node["children"]) {
                                insert(child, identity, depth + 1);
                            }
                        }
                    };
                insert(member(json, "root"), std::nullopt, 0);
                state.root = loaded.front().first;

                const ElementResolver resolve = [&](const std::string& id) {
                    const auto found = state.ids.find(id);
                    if (found == state.ids.end()) {
                        fail("no element \"" + id + "\"");
                    }
                    return makeElement(processIdentifier, found->second);
                };
                for (const auto& [identity, node] : loaded) {
                    fill(state.elements.at(identity), *node, resolve);
                }
                for (const auto& [identity, element] : state.elements) {
                    const auto* field = dynamic_cast<const SimulatedTextField*>(element.behaviour.get());
                    if (!field) continue;
                    for (const auto& leaf : field->state().leaves) {
                        if (state.ids.count(leaf) == 0) fail("no leaf \"" + leaf + "\" of element \"" + element.id + "\"");
                    }
                }
                syncShownTextLocked(host, state);
                changedLocked(host, state);
            } catch (...) {
                for (const auto& [identity, element] : state.elements) {
                    host.identities.erase(identity);
                }
                host.applications.erase(processIdentifier);
                throw;
            }
        });
        return processIdentifier;
    } catch (const Json::exception& error) {
        fail(error.what());
    }
}

}  // namespace corvaline::ax
