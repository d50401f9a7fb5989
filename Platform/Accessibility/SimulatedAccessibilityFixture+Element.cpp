// One element of a fixture: its attributes, settable attributes, parameterized answers, faults,
// scripted sets and answers, actions, text markers and press.

#include "Platform/Accessibility/Internal/SimulatedFixtureReading.h"

#include <string>

namespace corvaline::ax::fixture {

void fill(SimulatedElement& element, const Json& json, const ElementResolver& resolve) {
    static const std::set<std::string, std::less<>> known = {
        "id", "identity", "attributes", "settable", "parameterized", "faults", "sets", "inTurn", "invalidAfterRequests",
        "revealedBy", "children", "actions", "textMarkers", "pressed"};
    for (const auto& [key, item] : json.items()) {
        if (known.count(key) == 0 && key != "editable") {
            fail("unknown element key \"" + key + "\" in element \"" + element.id + "\"");
        }
    }
    if (json.contains("attributes")) {
        for (const auto& [name, item] : json["attributes"].items()) {
            element.attributes.insert_or_assign(name, answer(item, resolve));
        }
    }
    if (json.contains("settable")) {
        for (const auto& name : json["settable"]) {
            element.settable.insert(name.get<std::string>());
        }
    }
    if (json.contains("parameterized")) {
        for (const auto& [name, entries] : json["parameterized"].items()) {
            auto& answers = element.parameterized[name];
            for (const auto& entry : entries) {
                SimulatedParameterizedAnswer scripted{.answer = answer(member(entry, "answer"), resolve)};
                if (entry.contains("parameter")) {
                    scripted.parameter = value(entry["parameter"], resolve);
                }
                answers.push_back(std::move(scripted));
            }
        }
    }
    if (json.contains("actions")) {
        for (const auto& name : json["actions"]) {
            element.actionNames.push_back(name.get<std::string>());
        }
    }
    if (json.contains("pressed")) {
        SimulatedPress press;
        for (const auto& [key, item] : json["pressed"].items()) {
            if (key == "sets") {
                for (const auto& [name, set] : item.items()) press.sets.insert_or_assign(name, answer(set, resolve));
            } else if (key == "focuses") {
                resolve(item.get<std::string>());  // fails the load for an unknown element
                press.focuses = item.get<std::string>();
            } else {
                fail("unknown press key \"" + key + "\" in element \"" + element.id + "\"");
            }
        }
        element.pressed = std::move(press);
    }
    if (json.contains("textMarkers")) {
        for (const auto& entry : json["textMarkers"]) {
            for (const auto& [key, item] : entry.items()) {
                if (key != "marker" && key != "owner" && key != "text") {
                    fail("unknown text marker key \"" + key + "\" in element \"" + element.id + "\"");
                }
            }
            const auto owner = entry.value("owner", std::string());
            if (!owner.empty()) {
                resolve(owner);  // fails the load for an unknown owner
            }
            element.textMarkers.push_back(SimulatedTextMarkerPosition{
                .marker = member(entry, "marker").get<std::string>(),
                .ownerId = owner,
                .text = entry.value("text", std::string()),
            });
        }
    }
    if (json.contains("faults")) {
        for (const auto& [name, item] : json["faults"].items()) {
            SimulatedFault fault;
            if (item.contains("error")) {
                fault.error = errorCode(item["error"]);
            }
            fault.responseSeconds = item.value("responseSeconds", 0.0);
            element.faults.insert_or_assign(name, fault);
        }
    }
    if (json.contains("editable")) {
        attachEditable(element, json["editable"]);
    }
    if (json.contains("inTurn")) {
        for (const auto& [name, entries] : json["inTurn"].items()) {
            auto& script = element.answersInTurn[name];
            for (const auto& entry : entries) {
                script.push_back(answer(entry, resolve));
            }
        }
    }
    if (json.contains("sets")) {
        for (const auto& [name, entries] : json["sets"].items()) {
            auto& script = element.scriptedSets[name];
            for (const auto& entry : entries) {
                script.push_back(SimulatedSetAnswer{.error = entry.contains("error") ? errorCode(entry["error"]) : success,
                                                    .applies = entry.value("applies", true)});
            }
        }
    }
}

}  // namespace corvaline::ax::fixture
