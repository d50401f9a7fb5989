// The world's applications as their windows draw them, read from the simulated desktop.

#include "Platform/Desktop/Internal/SimulatedWorldWindowParts.h"

#include "Platform/Accessibility/SimulatedDocumentEditor.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <algorithm>
#include <map>
#include <set>

namespace corvaline::desktop {

namespace {

QRectF qRect(const ax::Rect& rect) { return QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height); }

std::optional<std::string> stringAttribute(const ax::SimulatedElement& element, std::string_view attribute) {
    const auto found = element.attributes.find(attribute);
    if (found == element.attributes.end() || !found->second.value) return std::nullopt;
    if (const auto* text = found->second.value->asString()) return *text;
    return std::nullopt;
}

std::optional<ax::Rect> frameOf(const ax::SimulatedElement& element) {
    const auto position = element.attributes.find("AXPosition");
    const auto size = element.attributes.find("AXSize");
    if (position == element.attributes.end() || size == element.attributes.end() || !position->second.value ||
        !size->second.value) {
        return std::nullopt;
    }
    const auto point = position->second.value->unpackPoint();
    const auto extent = size->second.value->unpackSize();
    if (!point || !extent || extent->width <= 0 || extent->height <= 0) return std::nullopt;
    return ax::Rect{*point, *extent};
}


DrawnField drawnField(const ax::SimulatedElement& element, const ax::SimulatedTextField& field) {
    const auto& state = field.state();
    DrawnField drawn{.id = element.id,
                     .frame = qRect(state.frame),
                     .fontName = state.font.name,
                     .fontSize = state.font.size,
                     .clusters = {},
                     .caret = std::nullopt,
                     .focused = field.focused(),
                     .hidden = state.frame.size.width < state.advance || state.frame.size.height < state.lineHeight,
                     .document = std::nullopt};
    const auto& text = field.text();
    const auto selection = field.selection();
    const auto boundaries = text::graphemeBoundaries(text);
    for (size_t index = 0; index + 1 < boundaries.size(); ++index) {
        const auto cluster = std::string_view(text).substr(boundaries[index], boundaries[index + 1] - boundaries[index]);
        if (text::isNewlineCharacter(cluster)) continue;
        const auto start = int64_t(*text::utf16OffsetFromUTF8(text, boundaries[index]));
        const auto length = int64_t(text::utf16Length(cluster));
        const auto bounds = field.boundsForRange(ax::Range{start, length});
        if (!bounds) continue;
        drawn.clusters.push_back(DrawnCluster{
            .bounds = qRect(*bounds),
            .text = QString::fromUtf8(cluster.data(), qsizetype(cluster.size())),
            .selected = start >= selection.location && start + length <= selection.location + selection.length});
    }
    if (drawn.focused && selection.length == 0) {
        if (const auto caret = field.boundsForRange(ax::Range{selection.location, 0})) drawn.caret = qRect(*caret);
    }
    if (drawn.hidden) drawn.clusters.clear();
    if (const auto& layout = state.document) {
        // The page draws the document in the font that lays its lines out, so that its caret ends
        // the text it follows.
        const auto page = ax::simulatedDocumentPage(
            text, selection, *layout, [](const std::string& name, double size, std::string_view measured) -> std::optional<double> {
                const auto font = Font::named(name, size);
                if (!font) return std::nullopt;
                return font->width(measured);
            });
        drawn.fontName = layout->metricsFontName.value_or(layout->fontName);
        drawn.fontSize = layout->fontSize;
        DrawnField::Document document{.sheet = {}, .lines = {}, .caret = qRect(page.caret)};
        double width = layout->columnWidth;
        for (const auto& line : page.lines) {
            document.lines.emplace_back(qRect(line.frame), QString::fromStdString(line.text));
            width = std::max(width, line.frame.size.width);
        }
        const double height = double(page.lines.size()) * layout->lineHeight;
        document.sheet = QRectF(layout->columnOrigin.x - sheetMargin, layout->columnOrigin.y - sheetMargin,
                                width + 2 * sheetMargin, std::max(height + 2 * sheetMargin, 11 * sheetMargin));
        drawn.document = std::move(document);
        drawn.caret.reset();
    }
    return drawn;
}

Snapshot worldSnapshotOf(int32_t processIdentifier) {
    Snapshot result;
    std::set<uint64_t> insideFields;
    // What a window in front covers, and the parts of a text that is drawn whole.
    auto hidden = SimulatedDesktop::shared().coveredElements(processIdentifier);
    std::map<std::string, bool, std::less<>> switches;  // the application element's booleans
    bool root = true;
    SimulatedDesktop::shared().accessibility()->visitElements(processIdentifier, [&](const ax::SimulatedElement& element) {
        if (root) {
            for (const auto& [name, answer] : element.attributes) {
                if (answer.value && answer.value->asBoolean()) switches[name] = *answer.value->asBoolean();
            }
            root = false;
        }
        // A part the application has not revealed (a popup not shown) is not there.
        if (element.revealedBy) {
            const auto on = switches.find(*element.revealedBy);
            if (on == switches.end() || !on->second) hidden.insert(element.identity);
        }
        if (element.invalid || hidden.count(element.identity) != 0) return;
        if (element.parent && hidden.count(*element.parent) != 0) {
            hidden.insert(element.identity);
            return;
        }
        // What a live field holds is drawn from the field itself.
        if (element.parent && insideFields.count(*element.parent) != 0) {
            insideFields.insert(element.identity);
            return;
        }
        if (const auto* field = ax::SimulatedTextField::of(element)) {
            insideFields.insert(element.identity);
            result.fields.push_back(drawnField(element, *field));
            return;
        }
        const auto role = stringAttribute(element, "AXRole").value_or("");
        const auto frame = frameOf(element);
        if (role == "AXWindow") {
            if (!result.windowFrame && frame) result.windowFrame = qRect(*frame);
            return;
        }
        // The tab buttons of a browser's own toolbar: the window draws its row of pages instead.
        if (stringAttribute(element, "AXSubrole") == "AXTabButton") return;
        auto text = stringAttribute(element, "AXValue");
        if (!text && role == "AXHeading") text = stringAttribute(element, "AXTitle");
        if (!text || text::trimmingWhiteSpaceAndNewlines(*text).empty()) return;
        result.texts.push_back(DrawnText{.frame = frame ? std::optional(qRect(*frame)) : std::nullopt,
                                         .text = QString::fromStdString(*text)});
        // A text drawn at its place holds what its descendants show.
        if (frame) hidden.insert(element.identity);
    });
    // A document's page shows its text once: the page's own copy of a line is not drawn again.
    for (const auto& field : result.fields) {
        if (!field.document) continue;
        std::erase_if(result.texts, [&](const DrawnText& shown) {
            return !shown.frame && std::any_of(field.document->lines.begin(), field.document->lines.end(), [&](const auto& line) {
                return line.second.trimmed() == shown.text.trimmed();
            });
        });
    }
    // Stacked as the application's windows stack them, so that what lies on top is what a press
    // reaches.
    const auto stacking = SimulatedDesktop::shared().fieldStacking(processIdentifier);
    const auto level = [&](const DrawnField& field) { return std::find(stacking.begin(), stacking.end(), field.id) - stacking.begin(); };
    std::erase_if(result.fields, [&](const DrawnField& field) { return level(field) == std::ptrdiff_t(stacking.size()); });
    std::stable_sort(result.fields.begin(), result.fields.end(),
                     [&](const DrawnField& lower, const DrawnField& upper) { return level(lower) < level(upper); });
    return result;
}

}  // namespace

Snapshot worldSnapshot(int32_t processIdentifier) { return worldSnapshotOf(processIdentifier); }

bool showsDocument(const Snapshot& snapshot) {
    return std::any_of(snapshot.fields.begin(), snapshot.fields.end(),
                       [](const DrawnField& field) { return field.document.has_value(); });
}

uint64_t worldChangeCount(int32_t processIdentifier) {
    return SimulatedDesktop::shared().accessibility()->changeCount(processIdentifier);
}

std::optional<int32_t> worldFrontProcess() { return SimulatedDesktop::shared().frontProcess(); }

void activateWorldProcess(int32_t processIdentifier) { SimulatedDesktop::shared().activate(processIdentifier); }

void setWorldFieldsMeasureText(bool measure) { SimulatedDesktop::shared().accessibility()->setFieldsMeasureText(measure); }

Observation observeWorldInput(std::function<void(int32_t processIdentifier)> observer) {
    return SimulatedDesktop::shared().addInputObserver(std::move(observer));
}

}  // namespace corvaline::desktop
