// The world's applications as their windows draw them, read from the simulated desktop.

#include "Platform/Desktop/Internal/SimulatedWorldWindowParts.h"

#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"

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

template <class Holders>
std::optional<DrawnText::Selectable> selectableText(const Holders& holders, const std::string& id) {
    for (const auto& holder : holders) {
        DrawnText::Selectable selectable{.holder = holder.id, .markers = {}, .texts = {}, .end = {}, .selected = std::nullopt};
        std::optional<size_t> first, start, end;
        for (size_t index = 0; index < holder.positions.size(); ++index) {
            const auto& position = holder.positions[index];
            if (holder.selected && position.marker == holder.selected->start.data) start = index;
            if (holder.selected && position.marker == holder.selected->end.data) end = index;
            if (position.ownerId != id) continue;
            if (!first) first = index;
            selectable.markers.push_back(position.marker);
            selectable.texts.push_back(QString::fromStdString(position.text));
            selectable.end = index + 1 < holder.positions.size() ? holder.positions[index + 1].marker : position.marker;
        }
        if (!first) continue;
        if (start && end && *end > *start) {
            const auto clamp = [&](size_t index) { return std::clamp(index, *first, *first + selectable.markers.size()) - *first; };
            if (clamp(*end) > clamp(*start)) selectable.selected = std::pair(clamp(*start), clamp(*end));
        }
        return selectable;
    }
    return std::nullopt;
}

DrawnField drawnField(const ax::SimulatedElement& element, const ax::SimulatedTextField& field) {
    const auto& state = field.state();
    DrawnField drawn{.id = element.id,
                     .frame = qRect(state.frame),
                     .inset = QPointF(state.inset.x, state.inset.y),
                     .fontName = state.font.name,
                     .fontSize = state.font.size,
                     .clusters = {},
                     .caret = std::nullopt,
                     .focused = field.focused(),
                     .hidden = state.frame.size.width < state.advance || state.frame.size.height < state.lineHeight,
                     .document = std::nullopt};
    const auto& text = field.text();
    const auto selection = field.selection();
    // Only what the field shows of its text: a long draft costs what its frame holds.
    if (!drawn.hidden && !state.document) {
        for (const auto& run : field.shownRuns()) {
            drawn.clusters.push_back(DrawnCluster{.bounds = qRect(run.bounds),
                                                  .text = QString::fromUtf8(run.text.data(), qsizetype(run.text.size())),
                                                  .selected = run.selected});
        }
    }
    if (drawn.focused && selection.length == 0) {
        if (const auto caret = field.boundsForRange(ax::Range{selection.location, 0})) drawn.caret = qRect(*caret);
    }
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

// What a text is to a reader of the page, as its ancestors say (a message's sender button, its
// time stamp, a heading), and whether it stands in the application's toolbar.
struct TextPlace {
    DrawnText::Role role = DrawnText::Role::body;
    bool toolbar = false;
};

TextPlace placeOf(const ax::SimulatedElement& element, std::string_view role, const TextPlace& parent) {
    TextPlace place = parent;
    place.toolbar = place.toolbar || role == "AXToolbar";
    if (role == "AXHeading") place.role = DrawnText::Role::heading;
    for (const auto& name : domClasses(element)) {
        if (name.find("sender") != std::string::npos) place.role = DrawnText::Role::sender;
        if (name.find("timestamp") != std::string::npos) place.role = DrawnText::Role::time;
    }
    return place;
}

// A time stamp alone on its line (a follow-up message's, in the gutter) stands beside the first
// line of its message, the next text below it.
void alignTimesWithTheirMessages(std::vector<DrawnText>& texts) {
    for (size_t index = 0; index < texts.size(); ++index) {
        auto& time = texts[index];
        if (time.role != DrawnText::Role::time || !time.frame) continue;
        const QRectF at = *time.frame;
        const bool alone = std::none_of(texts.begin(), texts.end(), [&](const DrawnText& other) {
            return &other != &time && other.frame && other.frame->top() < at.bottom() && other.frame->bottom() > at.top();
        });
        if (!alone) continue;
        for (size_t next = index + 1; next < texts.size(); ++next) {
            const auto& line = texts[next].frame;
            if (!line || line->top() < at.bottom() - 1 || line->left() < at.right()) continue;
            time.frame->moveTop(line->center().y() - at.height() / 2);
            break;
        }
    }
}

// The page elements that hold text markers, and where each owner's positions are.
struct MarkerHolder {
    std::string id;
    std::vector<ax::SimulatedTextMarkerPosition> positions;
    std::optional<ax::TextMarkerRange> selected;
};

// A document's page shows its text once: the page's own copy of a line is not drawn again.
void dropPageCopiesOfDocumentLines(Snapshot& snapshot) {
    for (const auto& field : snapshot.fields) {
        if (!field.document) continue;
        std::erase_if(snapshot.texts, [&](const DrawnText& shown) {
            return !shown.frame && std::any_of(field.document->lines.begin(), field.document->lines.end(), [&](const auto& line) {
                return line.second.trimmed() == shown.text.trimmed();
            });
        });
    }
}

// Stacked as the application's windows stack them, so that what lies on top is what a press
// reaches.
void stackFieldsAsWindowsStack(std::vector<DrawnField>& fields, int32_t processIdentifier) {
    const auto stacking = worldFieldStacking(processIdentifier);
    const auto level = [&](const DrawnField& field) { return std::find(stacking.begin(), stacking.end(), field.id) - stacking.begin(); };
    std::erase_if(fields, [&](const DrawnField& field) { return level(field) == std::ptrdiff_t(stacking.size()); });
    std::stable_sort(fields.begin(), fields.end(),
                     [&](const DrawnField& lower, const DrawnField& upper) { return level(lower) < level(upper); });
}

// Reads one application's elements in the order the desktop visits them: what each draws, and
// what it hides of those after it.
class SnapshotReader final {
public:
    SnapshotReader(int32_t processIdentifier, std::string bundleIdentifier)
        : hidden_(worldCoveredElements(processIdentifier)) {
        result_.bundleIdentifier = std::move(bundleIdentifier);
    }

    void visit(const ax::SimulatedElement& element) {
        if (root_) {
            readSwitches(element);
            root_ = false;
        }
        if (!shown(element)) return;
        const auto role = stringAttribute(element, "AXRole").value_or("");
        conversation_.enter(element, role);
        if (const auto* field = ax::SimulatedTextField::of(element)) {
            readField(element, *field);
            return;
        }
        if (!element.textMarkers.empty()) holdMarkers(element);
        const auto frame = frameOf(element);
        if (role == "AXWindow") {
            if (!result_.windowFrame && frame) result_.windowFrame = qRect(*frame);
            return;
        }
        // The tab buttons of a browser's own toolbar: the window draws its row of pages instead.
        if (stringAttribute(element, "AXSubrole") == "AXTabButton") return;
        roles_[element.identity] = {role, element.parent.value_or(0)};
        const auto parentPlace = places_.find(element.parent.value_or(0));
        const auto place = places_[element.identity] =
            placeOf(element, role, parentPlace != places_.end() ? parentPlace->second : TextPlace{});
        const auto text = textOf(element, role, frame);
        if (readListItem(element, role, text)) return;
        const auto taken = conversation_.take(element, role, frame ? std::optional(qRect(*frame)) : std::nullopt, text);
        if (taken == ConversationReader::Taken::whole) hidden_.insert(element.identity);
        if (taken != ConversationReader::Taken::no || !text) return;
        readText(element, role, frame, place, *text);
    }

    Snapshot finish(int32_t processIdentifier) && {
        result_.messages = std::move(conversation_).messages();
        alignTimesWithTheirMessages(result_.texts);
        dropPageCopiesOfDocumentLines(result_);
        stackFieldsAsWindowsStack(result_.fields, processIdentifier);
        return std::move(result_);
    }

private:
    // The application element's booleans, which reveal its parts.
    void readSwitches(const ax::SimulatedElement& application) {
        for (const auto& [name, answer] : application.attributes) {
            if (answer.value && answer.value->asBoolean()) switches_[name] = *answer.value->asBoolean();
        }
    }

    bool shown(const ax::SimulatedElement& element) {
        // A part the application has not revealed (a popup not shown) is not there.
        if (element.revealedBy) {
            const auto on = switches_.find(*element.revealedBy);
            if (on == switches_.end() || !on->second) hidden_.insert(element.identity);
        }
        if (element.invalid || hidden_.count(element.identity) != 0) return false;
        if (element.parent && hidden_.count(*element.parent) != 0) {
            hidden_.insert(element.identity);
            return false;
        }
        // What a live field holds is drawn from the field itself.
        if (element.parent && insideFields_.count(*element.parent) != 0) {
            insideFields_.insert(element.identity);
            return false;
        }
        return true;
    }

    void readField(const ax::SimulatedElement& element, const ax::SimulatedTextField& field) {
        insideFields_.insert(element.identity);
        result_.fields.push_back(drawnField(element, field));
        result_.fields.back().boxed = windowLook(result_.bundleIdentifier).boxedFields;
        conversation_.field(element, result_.fields.back().frame);
        // The note being written heads the notes, titled by its first line.
        if (result_.list && field.focused()) {
            const auto lines = QString::fromStdString(field.text()).split('\n', Qt::SkipEmptyParts);
            result_.list->rows.insert(result_.list->rows.begin(),
                                      {lines.value(0, QStringLiteral("New Note")),
                                       QStringLiteral("Today  ") + lines.value(1, QStringLiteral("No additional text"))});
        }
    }

    void holdMarkers(const ax::SimulatedElement& element) {
        MarkerHolder holder{.id = element.id, .positions = element.textMarkers, .selected = std::nullopt};
        const auto selection = element.attributes.find("AXSelectedTextMarkerRange");
        if (selection != element.attributes.end() && selection->second.value) {
            if (const auto* range = selection->second.value->asTextMarkerRange()) holder.selected = *range;
        }
        holders_.push_back(std::move(holder));
    }

    static std::optional<std::string> textOf(const ax::SimulatedElement& element, std::string_view role,
                                             const std::optional<ax::Rect>& frame) {
        auto text = stringAttribute(element, "AXValue");
        if (!text && role == "AXHeading") text = stringAttribute(element, "AXTitle");
        // A message that carries its text only in its description (a transcript's row).
        if (!text && role == "AXGroup" && frame && element.children.empty()) text = stringAttribute(element, "AXDescription");
        if (text && text::trimmingWhiteSpaceAndNewlines(*text).empty()) text.reset();
        return text;
    }

    // A notes app's list of notes: a title and a line of detail per row.
    bool readListItem(const ax::SimulatedElement& element, std::string_view role, const std::optional<std::string>& text) {
        if (stringAttribute(element, "AXIdentifier") != "Note List" && !(element.parent && inList_.count(*element.parent) != 0)) {
            return false;
        }
        if (!result_.list) result_.list = DrawnList{};
        inList_.insert(element.identity);
        if (role == "AXRow") result_.list->rows.emplace_back();
        if (text && !result_.list->rows.empty()) {
            auto& [title, detail] = result_.list->rows.back();
            (title.isEmpty() ? title : detail) = QString::fromStdString(*text);
        }
        return true;
    }

    void readText(const ax::SimulatedElement& element, std::string_view role, const std::optional<ax::Rect>& frame,
                  const TextPlace& place, const std::string& text) {
        // A link's text flows in its paragraph.
        const auto parent = roles_.find(element.parent.value_or(0));
        const bool link = parent != roles_.end() && parent->second.first == "AXLink";
        result_.texts.push_back(DrawnText{.frame = frame ? std::optional(qRect(*frame)) : std::nullopt,
                                          .text = QString::fromStdString(text),
                                          .role = place.role,
                                          .toolbar = place.toolbar,
                                          .field = role == "AXTextField",
                                          .group = link ? parent->second.second : element.parent.value_or(0),
                                          .link = link,
                                          .selectable = frame ? selectableText(holders_, element.id) : std::nullopt});
        // A text drawn at its place holds what its descendants show.
        if (frame) hidden_.insert(element.identity);
    }

    Snapshot result_;
    // What a window in front covers, and the parts of a text that is drawn whole.
    std::set<uint64_t> hidden_;
    std::set<uint64_t> insideFields_;
    bool root_ = true;
    std::map<std::string, bool, std::less<>> switches_;
    std::map<uint64_t, std::pair<std::string, uint64_t>> roles_;  // role and parent of what was visited
    std::map<uint64_t, TextPlace> places_;
    ConversationReader conversation_;
    // The elements of the application's item list (a notes app's notes).
    std::set<uint64_t> inList_;
    std::vector<MarkerHolder> holders_;
};

Snapshot worldSnapshotOf(int32_t processIdentifier, std::string bundleIdentifier) {
    SnapshotReader reader(processIdentifier, std::move(bundleIdentifier));
    visitWorldElements(processIdentifier, [&](const ax::SimulatedElement& element) { reader.visit(element); });
    return std::move(reader).finish(processIdentifier);
}

}  // namespace

Snapshot worldSnapshot(int32_t processIdentifier) { return worldSnapshotOf(processIdentifier, worldBundleIdentifier(processIdentifier)); }

bool showsDocument(const Snapshot& snapshot) {
    return std::any_of(snapshot.fields.begin(), snapshot.fields.end(),
                       [](const DrawnField& field) { return field.document.has_value(); });
}

}  // namespace corvaline::desktop
