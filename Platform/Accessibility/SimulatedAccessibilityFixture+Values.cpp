// A fixture's accessibility values and answers, and the members and error codes of its blocks.

#include "Platform/Accessibility/Internal/SimulatedFixtureReading.h"

#include <map>
#include <string>

namespace corvaline::ax::fixture {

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

namespace {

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

}  // namespace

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

}  // namespace corvaline::ax::fixture
