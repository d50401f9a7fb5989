// Loading a simulated application from a JSON fixture; the format is described in
// the README beside the fixtures.

#include "Platform/Accessibility/SimulatedAccessibilityFixtureNumbers.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/JSONText.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

namespace corvaline::ax {

namespace {

using Json = nlohmann::json;
using ElementResolver = std::function<Element(const std::string& id)>;

[[noreturn]] void fail(const std::string& message) { throw SimulatedFixtureError("fixture: " + message); }

constexpr size_t maximumFixtureDepth = 256;

// A whole number that T holds; anything else fails the load before it is converted.
template <class T>
T integer(const Json& json, const std::string& what) {
    if (const auto value = fixtureInteger<T>(json)) return *value;
    fail(what + " needs a whole number from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
         std::to_string(std::numeric_limits<T>::max()) + ": " + jsontext::dump(json).substr(0, 200));
}

ErrorCode errorCode(const Json& json) {
    if (json.is_number()) {
        return integer<ErrorCode>(json, "an error code");
    }
    static const std::map<std::string, ErrorCode, std::less<>> names = {
        {"success", success},
        {"noValue", noValue},
        {"attributeUnsupported", attributeUnsupported},
        {"cannotComplete", cannotComplete},
        {"invalidElement", invalidElement},
        {"apiDisabled", apiDisabled},
    };
    if (json.is_string()) {
        if (const auto found = names.find(json.get<std::string>()); found != names.end()) {
            return found->second;
        }
    }
    fail("unknown error code " + jsontext::dump(json));
}

std::vector<double> numbers(const Json& json, size_t count, const char* what) {
    if (!json.is_array() || json.size() != count) {
        fail(std::string(what) + " needs " + std::to_string(count) + " numbers: " + jsontext::dump(json));
    }
    std::vector<double> values;
    for (const auto& item : json) {
        if (!item.is_number()) {
            fail(std::string(what) + " needs numbers: " + jsontext::dump(json));
        }
        values.push_back(item.get<double>());
    }
    return values;
}

Rect rectangle(const Json& json, const char* what) {
    const auto v = numbers(json, 4, what);
    return Rect{{v[0], v[1]}, {v[2], v[3]}};
}

Value value(const Json& json, const ElementResolver& resolve);

Dictionary dictionary(const Json& json, const ElementResolver& resolve) {
    if (!json.is_object()) {
        fail("a dictionary needs an object: " + jsontext::dump(json));
    }
    Dictionary entries;
    for (const auto& [key, item] : json.items()) {
        entries.emplace(key, value(item, resolve));
    }
    return entries;
}

Value taggedValue(const std::string& tag, const Json& json, const ElementResolver& resolve) {
    if (tag == "string" && json.is_string()) {
        return Value::string(json.get<std::string>());
    }
    if (tag == "url" && json.is_string()) {
        return Value::url(json.get<std::string>());
    }
    if (tag == "integer" && json.is_number()) {
        return Value::integer(integer<int64_t>(json, "an integer"));
    }
    if (tag == "fractional" && json.is_number()) {
        return Value::fractional(json.get<double>());
    }
    if (tag == "point") {
        const auto v = numbers(json, 2, "a point");
        return Value::point(Point{v[0], v[1]});
    }
    if (tag == "size") {
        const auto v = numbers(json, 2, "a size");
        return Value::size(Size{v[0], v[1]});
    }
    if (tag == "rect") {
        return Value::rect(rectangle(json, "a rect"));
    }
    if (tag == "rectangleObject") {
        return Value::rectangleObject(rectangle(json, "a rectangleObject"));
    }
    if (tag == "range") {
        if (!json.is_array() || json.size() != 2) {
            fail("a range needs two integers: " + jsontext::dump(json));
        }
        return Value::range(Range{integer<int64_t>(json[0], "a range"), integer<int64_t>(json[1], "a range")});
    }
    if (tag == "element" && json.is_string()) {
        return Value::element(resolve(json.get<std::string>()));
    }
    if (tag == "textMarker" && json.is_string()) {
        return Value::textMarker(TextMarker{json.get<std::string>()});
    }
    if (tag == "textMarkerRange" && json.is_array() && json.size() == 2 && json[0].is_string() &&
        json[1].is_string()) {
        return Value::textMarkerRange(
            TextMarkerRange{TextMarker{json[0].get<std::string>()}, TextMarker{json[1].get<std::string>()}});
    }
    if (tag == "attributedString" && json.is_array()) {
        AttributedString text;
        for (const auto& run : json) {
            if (!run.is_object() || !run.contains("text") || !run["text"].is_string()) {
                fail("an attributed string run needs a text: " + jsontext::dump(run));
            }
            text.runs.push_back(AttributedString::Run{
                run["text"].get<std::string>(),
                run.contains("attributes") ? dictionary(run["attributes"], resolve) : Dictionary{}});
        }
        return Value::attributedString(std::move(text));
    }
    if (tag == "dictionary") {
        return Value::dictionary(dictionary(json, resolve));
    }
    fail("unknown value {\"" + tag + "\": " + jsontext::dump(json) + "}");
}

Value value(const Json& json, const ElementResolver& resolve) {
    switch (json.type()) {
    case Json::value_t::string:
        return Value::string(json.get<std::string>());
    case Json::value_t::boolean:
        return Value::boolean(json.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return Value::integer(integer<int64_t>(json, "an integer"));
    case Json::value_t::number_float:
        return Value::fractional(json.get<double>());
    case Json::value_t::array: {
        List items;
        for (const auto& item : json) {
            items.push_back(value(item, resolve));
        }
        return Value::list(std::move(items));
    }
    case Json::value_t::object:
        if (json.size() == 1) {
            return taggedValue(json.begin().key(), json.begin().value(), resolve);
        }
        break;
    default:
        break;
    }
    fail("not a value: " + jsontext::dump(json));
}

Answer answer(const Json& json, const ElementResolver& resolve) {
    if (json.is_object() && json.size() == 1 && json.contains("error")) {
        return Answer::failing(errorCode(json["error"]));
    }
    if (json.is_object() && json.size() == 1 && json.contains("withoutValue")) {
        return Answer::withoutValue();
    }
    return Answer::of(value(json, resolve));
}

const Json& member(const Json& json, const char* key) {
    if (!json.is_object() || !json.contains(key)) {
        fail(std::string("missing \"") + key + "\" in " + jsontext::dump(json).substr(0, 200));
    }
    return json[key];
}

// How a document editor shows its text (SimulatedDocumentEditor), from an editable's `document`.
SimulatedDocumentLayout documentLayout(const Json& json, const std::string& elementId) {
    static const std::set<std::string, std::less<>> known = {"fragments", "font",        "metricsFont", "column",
                                                            "lineHeight", "hiddenShift", "caret"};
    if (!json.is_object()) fail("a document block needs an object in element \"" + elementId + "\"");
    for (const auto& [key, item] : json.items()) {
        if (known.count(key) == 0) fail("unknown document key \"" + key + "\" in element \"" + elementId + "\"");
    }
    SimulatedDocumentLayout layout;
    const auto fragments = json.value("fragments", std::string("lines"));
    if (fragments == "paragraphs") {
        layout.fragments = SimulatedDocumentLayout::Fragments::paragraphs;
    } else if (fragments != "lines") {
        fail("a document's fragments are \"lines\" or \"paragraphs\" in element \"" + elementId + "\"");
    }
    if (json.contains("font")) {
        layout.fontName = json["font"].value("name", layout.fontName);
        layout.fontSize = json["font"].value("size", layout.fontSize);
    }
    if (json.contains("metricsFont")) layout.metricsFontName = json["metricsFont"].get<std::string>();
    if (json.contains("column")) {
        const auto v = numbers(json["column"], 3, "a document column");
        layout.columnOrigin = Point{v[0], v[1]};
        layout.columnWidth = v[2];
    }
    layout.lineHeight = json.value("lineHeight", layout.lineHeight);
    layout.hiddenShift = json.value("hiddenShift", layout.hiddenShift);
    layout.caretElement = json.value("caret", std::string());
    if (layout.lineHeight <= 0 || layout.fontSize <= 0) {
        fail("a document needs a positive line height and font size in element \"" + elementId + "\"");
    }
    return layout;
}

// A live text field (SimulatedTextField) built from an element's `editable` block.
void attachEditable(SimulatedElement& element, const Json& json) {
    static const std::set<std::string, std::less<>> known = {"text",    "selection", "frame",     "inset",
                                                            "font",    "lineHeight", "advance",  "wrapWidth",
                                                            "focused", "refuseSets", "markerBounds", "document",
                                                            "leaves"};
    if (!json.is_object()) {
        fail("an editable block needs an object in element \"" + element.id + "\"");
    }
    for (const auto& [key, item] : json.items()) {
        if (known.count(key) == 0) {
            fail("unknown editable key \"" + key + "\" in element \"" + element.id + "\"");
        }
    }
    SimulatedTextFieldState state;
    state.text = json.value("text", std::string());
    if (json.contains("selection")) {
        const auto& selection = json["selection"];
        if (!selection.is_array() || selection.size() != 2) fail("a selection needs two numbers: " + jsontext::dump(selection));
        state.selection = Range{integer<int64_t>(selection[0], "a selection"), integer<int64_t>(selection[1], "a selection")};
    }
    if (json.contains("frame")) {
        state.frame = rectangle(json["frame"], "an editable frame");
    }
    if (json.contains("inset")) {
        const auto v = numbers(json["inset"], 2, "an inset");
        state.inset = Point{v[0], v[1]};
    }
    if (json.contains("font")) {
        const auto& font = json["font"];
        state.font.name = font.value("name", state.font.name);
        state.font.size = font.value("size", state.font.size);
    }
    state.lineHeight = json.value("lineHeight", state.lineHeight);
    state.advance = json.value("advance", state.advance);
    if (json.contains("wrapWidth")) {
        state.wrapWidth = json["wrapWidth"].get<double>();
    }
    state.focused = json.value("focused", false);
    state.answersTextMarkerBounds = json.value("markerBounds", false);
    if (json.contains("refuseSets")) {
        for (const auto& [name, code] : json["refuseSets"].items()) {
            state.refusedSets.insert_or_assign(name, errorCode(code));
        }
    }
    if (state.lineHeight <= 0 || state.advance < 0) {
        fail("an editable block needs a positive line height and an advance of at least 0");
    }
    if (json.contains("document")) {
        state.document = documentLayout(json["document"], element.id);
    }
    if (json.contains("leaves")) {
        state.leaves = json["leaves"].get<std::vector<std::string>>();
    }
    for (const auto& attribute : SimulatedTextField::settableAttributes()) {
        element.settable.insert(attribute);
    }
    element.behaviour = std::make_shared<SimulatedTextField>(std::move(state));
}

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

}  // namespace

int32_t SimulatedAccessibilityHost::loadApplication(const std::filesystem::path& fixture) {
    std::ifstream file(fixture);
    if (!file) {
        fail("cannot read " + fixture.string());
    }
    std::ostringstream text;
    text << file.rdbuf();
    try {
        return loadApplicationFromJSON(text.str());
    } catch (const SimulatedFixtureError& error) {
        throw SimulatedFixtureError(fixture.filename().string() + ": " + error.what());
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
