// A fixture element's `editable` block: the live text field it makes of the element, and the
// document editor's layout when the block has one.

#include "Platform/Accessibility/Internal/SimulatedFixtureReading.h"
#include "Platform/Accessibility/SimulatedDocumentEditor.h"
#include "Platform/Accessibility/SimulatedTextField.h"

#include <set>
#include <string>

namespace corvaline::ax::fixture {

namespace {

// How a document editor shows its text (SimulatedDocumentEditor), from an editable's `document`.
SimulatedDocumentLayout documentLayout(const Json& json, const std::string& elementId) {
    static const std::set<std::string, std::less<>> known = {"fragments", "font", "metricsFont", "column",
                                                             "lineHeight", "hiddenShift", "caret", "viewport"};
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
    if (json.contains("viewport")) {
        const auto& viewport = json["viewport"];
        if (!viewport.is_number() || viewport.get<double>() < layout.lineHeight) {
            fail("a document's viewport is a height of at least one line in element \"" + elementId + "\"");
        }
        layout.viewportHeight = viewport.get<double>();
    }
    return layout;
}

}  // namespace

// A live text field (SimulatedTextField) built from an element's `editable` block.
void attachEditable(SimulatedElement& element, const Json& json) {
    static const std::set<std::string, std::less<>> known = {"text", "selection", "frame", "inset",
                                                             "font", "lineHeight", "advance", "wrapWidth",
                                                             "focused", "refuseSets", "markerBounds", "document",
                                                             "leaves", "kind", "maxHeight", "grows"};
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
    if (json.contains("kind")) {
        const auto kind = json["kind"].is_string() ? json["kind"].get<std::string>() : std::string();
        if (kind == "singleLine") {
            state.kind = SimulatedTextFieldKind::singleLine;
        } else if (kind == "multiLine") {
            state.kind = SimulatedTextFieldKind::multiLine;
        } else {
            fail("an editable's kind is \"singleLine\" or \"multiLine\" in element \"" + element.id + "\"");
        }
    }
    if (json.contains("maxHeight")) state.maxHeight = json["maxHeight"].get<double>();
    if (json.contains("grows")) {
        const auto grows = json["grows"].is_string() ? json["grows"].get<std::string>() : std::string();
        if (grows != "up" && grows != "down") fail("a field grows \"up\" or \"down\" in element \"" + element.id + "\"");
        state.growsUpward = grows == "up";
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

}  // namespace corvaline::ax::fixture
