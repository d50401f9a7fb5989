#include "Platform/Desktop/SimulatedWorldWindows.h"

#include "Platform/Accessibility/SimulatedDocumentEditor.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/Internal/StatusItemRendering.h"
#include "Platform/Desktop/Internal/TextDrawing.h"
#include "Platform/Desktop/Internal/WorldBackdrop.h"
#include "Platform/Desktop/Screens.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Desktop/StatusItem.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/SimulatedHIDSource.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QMoveEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace corvaline::desktop {

namespace {

using eventservices::EventFlag;
using eventservices::EventType;
using eventservices::SimulatedHIDSource;

// The row of page buttons above a window's content.
constexpr int tabRowHeight = 28;
// How often windows look for changes that came without input (a value set through accessibility).
constexpr int refreshMilliseconds = 200;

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

// One character of a live field where its layout puts it.
struct DrawnCluster {
    QRectF bounds;
    QString text;
    bool selected = false;
    bool operator==(const DrawnCluster&) const = default;
};

struct DrawnField {
    std::string id;
    QRectF frame;  // screen coordinates
    std::string fontName;
    double fontSize = 13;
    std::vector<DrawnCluster> clusters;
    std::optional<QRectF> caret;  // collapsed selection of a focused field
    bool focused = false;
    // A field smaller than a line (a document editor's hidden text target) shows its caret only.
    bool hidden = false;
    // A document editor's text as its page draws it, on a sheet (screen coordinates).
    struct Document {
        QRectF sheet;
        std::vector<std::pair<QRectF, QString>> lines;
        QRectF caret;
        bool operator==(const Document&) const = default;
    };
    std::optional<Document> document;
    bool operator==(const DrawnField&) const = default;
};

// The margins of a document's sheet around its text column.
constexpr double sheetMargin = 72;

struct DrawnText {
    std::optional<QRectF> frame;  // screen coordinates; absent: in the column
    QString text;
    bool operator==(const DrawnText&) const = default;
};

// What a window shows of its application, read under the host's lock.
struct Snapshot {
    std::optional<QRectF> windowFrame;
    std::vector<DrawnField> fields;
    std::vector<DrawnText> texts;
    bool operator==(const Snapshot&) const = default;
};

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

Snapshot snapshot(int32_t processIdentifier) {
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

bool showsDocument(const Snapshot& snapshot) {
    return std::any_of(snapshot.fields.begin(), snapshot.fields.end(),
                       [](const DrawnField& field) { return field.document.has_value(); });
}

// A fixture's font as the desktop has it; the system font for a name it does not know.
Font desktopFont(const std::string& name, double size) {
    if (auto font = Font::named(name, size)) return *font;
    if (auto font = Font::system(size)) return *font;
    return *Font::system(Font::systemFontSize());
}

QFont qFont(const std::string& name, double size, const QPaintDevice& device) {
    return drawingFont(desktopFont(name, size), device);
}

// MARK: Keys

struct MappedKey {
    uint16_t keyCode = 0;
    std::u16string characters;
};

// Qt names the platform's command key Control and its control key Meta; a person on this desktop
// presses Ctrl where the system expects Command.
uint64_t eventFlags(Qt::KeyboardModifiers modifiers) {
    uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= EventFlag::shift;
    if (modifiers & Qt::ControlModifier) flags |= EventFlag::command;
    if (modifiers & Qt::AltModifier) flags |= EventFlag::option;
    if (modifiers & Qt::MetaModifier) flags |= EventFlag::control;
    if (modifiers & Qt::KeypadModifier) flags |= EventFlag::numericPad;
    return flags;
}

std::optional<uint16_t> modifierKeyCode(int key) {
    switch (key) {
    case Qt::Key_Shift: return 56;
    case Qt::Key_Control: return 55;  // Command
    case Qt::Key_Alt: return 58;      // Option
    case Qt::Key_Meta: return 59;     // Control
    case Qt::Key_CapsLock: return 57;
    default: return std::nullopt;
    }
}

std::optional<MappedKey> mapKey(const QKeyEvent& event) {
    // The function keys carry the platform's private-use characters.
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return MappedKey{48, u"\t"};
    case Qt::Key_Return: return MappedKey{36, u"\r"};
    case Qt::Key_Enter: return MappedKey{76, u"\x03"};
    case Qt::Key_Backspace: return MappedKey{51, u"\x7f"};
    case Qt::Key_Delete: return MappedKey{117, u"\uF728"};
    case Qt::Key_Escape: return MappedKey{53, u"\x1b"};
    case Qt::Key_Left: return MappedKey{123, u"\uF702"};
    case Qt::Key_Right: return MappedKey{124, u"\uF703"};
    case Qt::Key_Down: return MappedKey{125, u"\uF701"};
    case Qt::Key_Up: return MappedKey{126, u"\uF700"};
    case Qt::Key_Home: return MappedKey{115, u"\uF729"};
    case Qt::Key_End: return MappedKey{119, u"\uF72B"};
    case Qt::Key_PageUp: return MappedKey{116, u"\uF72C"};
    case Qt::Key_PageDown: return MappedKey{121, u"\uF72D"};
    default: break;
    }
    std::u16string characters = event.text().toStdU16String();
    // With Ctrl held the toolkit gives a control character; the platform gives the key's own.
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z &&
        (characters.empty() || characters.front() < 0x20)) {
        characters = std::u16string(1, char16_t(u'a' + (event.key() - Qt::Key_A)));
        if (event.modifiers() & Qt::ShiftModifier) characters = std::u16string(1, char16_t(u'A' + (event.key() - Qt::Key_A)));
    }
    if (characters.empty()) return std::nullopt;
    const auto key = SimulatedHIDSource::keyFor(characters.front());
    // A character without a key of the US layout still types itself.
    return MappedKey{key ? key->keyCode : uint16_t(0xFFFF), characters};
}

}  // namespace

struct SimulatedWorldWindows::State {
    std::shared_ptr<SimulatedWorld> world;
    std::map<int32_t, std::unique_ptr<QWidget>> windows;
    std::unique_ptr<QWidget> strip;
    std::unique_ptr<QTimer> timer;
    Observation input;
    Observation activations;
    bool installedStatusBar = false;

    void sync(int32_t processIdentifier);
    void syncAll();
    void raise(int32_t processIdentifier);
};

namespace {

// The world's windows, the one in front last (the front application's is raised over the others).
std::vector<QWidget*>& stacking() {
    static std::vector<QWidget*> windows;
    return windows;
}

void bringToFront(QWidget* window) {
    auto& windows = stacking();
    std::erase(windows, window);
    windows.push_back(window);
}

// One live field of a window: a child placed at the element's frame, drawn from the element.
class FieldWidget final : public QWidget {
public:
    FieldWidget(QWidget* parent, std::string id) : QWidget(parent) {
        setObjectName(QString::fromStdString(id));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);  // the window presses the pointer
    }

    void display(const DrawnField& field, QPointF origin) {
        // A document editor draws its page's sheet; its own frame is a point.
        const QRectF shown = field.document ? field.document->sheet : field.frame;
        const QRect geometry = shown.translated(-origin).toRect();
        if (shown_ && field == field_ && geometry == this->geometry()) return;
        shown_ = true;
        field_ = field;
        origin_ = shown.topLeft();
        // A field paints all of its rectangle (a hidden one only its text): repainting it needs
        // nothing of the window behind it.
        setAttribute(Qt::WA_OpaquePaintEvent, !field.hidden || field.document.has_value());
        setGeometry(geometry);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (field_.document) return paintDocument(painter, *field_.document);
        if (!field_.hidden) {
            painter.fillRect(rect(), QColor(255, 255, 255));
            painter.setPen(QColor(field_.focused ? 0x4A90D9 : 0xC8C8C8));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        const Font font = desktopFont(field_.fontName, field_.fontSize);
        for (const auto& cluster : field_.clusters) {
            const QRectF bounds = cluster.bounds.translated(-origin_);
            if (cluster.selected) painter.fillRect(bounds, QColor(0xB4, 0xD5, 0xFE));
            painter.setPen(Qt::black);
            drawTextLine(painter, font, QPointF(bounds.left(), baselineInBox(font, bounds.top(), bounds.height())),
                         cluster.text);
        }
        if (field_.caret) {
            const QRectF caret = field_.caret->translated(-origin_);
            painter.fillRect(QRectF(std::floor(caret.left()), caret.top(), 1, caret.height()), Qt::black);
        }
    }

private:
    void paintDocument(QPainter& painter, const DrawnField::Document& document) {
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(0xD0, 0xD0, 0xD0));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        const Font font = desktopFont(field_.fontName, field_.fontSize);
        painter.setPen(Qt::black);
        for (const auto& [frame, text] : document.lines) {
            const QRectF at = frame.translated(-origin_);
            drawTextLine(painter, font, QPointF(at.left(), baselineInBox(font, at.top(), at.height())), text);
        }
        if (field_.focused) {
            const QRectF caret = document.caret.translated(-origin_);
            painter.fillRect(QRectF(std::floor(caret.left()), caret.top(), 1, caret.height()), Qt::black);
        }
    }

    DrawnField field_;
    QPointF origin_;
    bool shown_ = false;
};

class WorldWindow final : public QWidget {
public:
    WorldWindow(SimulatedWorldWindows::State& owner, const SimulatedWorld::Application& application)
        : owner_(owner), processIdentifier_(application.processIdentifier) {
        setObjectName(QStringLiteral("SimulatedWorldWindow"));
        bringToFront(this);
        setProperty("processIdentifier", processIdentifier_);
        setWindowTitle(QString::fromStdString(application.name));
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled, false);
        if (application.pages.size() > 1) {
            for (size_t index = 0; index < application.pages.size(); ++index) {
                auto* button = new QPushButton(QString::fromStdString(application.pages[index].title), this);
                button->setObjectName(QStringLiteral("page"));
                button->setCheckable(true);
                button->setFocusPolicy(Qt::NoFocus);
                // A tab is a place in the application's window: the press reaches the application
                // (and every event tap) as any other, and the page changes as it goes down.
                QObject::connect(button, &QPushButton::pressed, this, [this, button, index] {
                    activateInWorld();
                    SimulatedHIDSource::mouse(EventType::leftMouseDown, buttonLocation(*button), 1);
                    selectPage(index);
                });
                QObject::connect(button, &QPushButton::released, this, [this, button] {
                    SimulatedHIDSource::mouse(EventType::leftMouseUp, buttonLocation(*button), 1);
                    owner_.sync(processIdentifier_);
                });
                tabs_.push_back(button);
            }
        }
    }

    ~WorldWindow() override { std::erase(stacking(), this); }

    int32_t processIdentifier() const { return processIdentifier_; }

    void sync() {
        const auto* application = owner_.world->application(processIdentifier_);
        if (!application) return;
        for (size_t index = 0; index < tabs_.size(); ++index) tabs_[index]->setChecked(index == application->selectedPage);
        // What the window shows comes from its application's tree alone: unchanged since the last
        // look, there is nothing to read again.
        const auto changes = SimulatedDesktop::shared().accessibility()->changeCount(processIdentifier_);
        if (placed_ && changes == snapshotChanges_) {
            layoutIfMoved();
            return;
        }
        auto fresh = snapshot(processIdentifier_);
        snapshotChanges_ = changes;
        if (placed_ && fresh == snapshot_) {
            layoutIfMoved();
            return;
        }
        // The window itself draws its frame and the texts around the fields; a change inside a
        // field repaints only that field.
        const bool windowChanged = !placed_ || fresh.windowFrame != snapshot_.windowFrame ||
                                   fresh.texts != snapshot_.texts || showsDocument(fresh) != showsDocument(snapshot_);
        snapshot_ = std::move(fresh);
        place();
        if (windowChanged) update();
        // A ghost text over this window must not keep showing what the window drew before.
        refreshWorldBackdrops();
    }

protected:
    bool event(QEvent* event) override {
        // Tab belongs to the applications, not to the toolkit's focus chain.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            handleKey(*key, event->type() == QEvent::KeyPress);
            return true;
        }
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override { press(*event, 1); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { press(*event, 2); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        SimulatedHIDSource::mouse(EventType::leftMouseUp, displayLocation(event->position()), clickState_);
        owner_.sync(processIdentifier_);
    }

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        // What is repainted is often a small part (a field, what a ghost text's backdrop covers):
        // texts elsewhere are not laid out.
        const QRectF exposed = event->rect();
        painter.fillRect(rect(), QColor(0xF6, 0xF6, 0xF6));
        if (!tabs_.empty()) painter.fillRect(QRectF(0, 0, width(), tabRowHeight), QColor(0xDE, 0xDE, 0xDE));
        // Windows of several applications overlap: an edge tells them apart.
        painter.setPen(QColor(0xA0, 0xA0, 0xA0));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        QFont font = qFont(".AppleSystemUIFont", 13, *this);
        painter.setFont(font);
        painter.setPen(QColor(0x33, 0x33, 0x33));
        const QFontMetricsF metrics(font);
        // Texts without a frame stand in a column at the left, under the page buttons; beside a
        // document's sheet they stand in a row above it, as a toolbar does.
        const bool row = showsDocument(snapshot_);
        double column = (tabs_.empty() ? 0 : tabRowHeight) + 12;
        double across = 12;
        for (const auto& text : snapshot_.texts) {
            if (text.frame) {
                // A label as wide as its frame: a smaller size before a cut word.
                const QRectF at = text.frame->translated(-origin_);
                // Centred on its frame, a line taller than the frame reaches past it.
                if (!at.adjusted(0, -metrics.height(), 0, metrics.height()).intersects(exposed)) continue;
                QFont fitted = font;
                for (double size = 13; size > 9 && QFontMetricsF(fitted).horizontalAdvance(text.text) > at.width(); size -= 0.5) {
                    fitted = qFont(".AppleSystemUIFont", size - 0.5, *this);
                }
                painter.setFont(fitted);
                painter.drawText(at, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                 QFontMetricsF(fitted).elidedText(text.text, Qt::ElideRight, std::max(at.width(), 40.0)));
                painter.setFont(font);
            } else if (row) {
                const QString shown = metrics.elidedText(text.text, Qt::ElideRight, std::max(width() - across - 12, 0.0));
                painter.drawText(QPointF(across, column + metrics.ascent()), shown);
                across += metrics.horizontalAdvance(shown) + 24;
            } else {
                painter.drawText(QPointF(12, column + metrics.ascent()),
                                 metrics.elidedText(text.text, Qt::ElideRight, std::max(width() / 3.0, 120.0)));
                column += metrics.height() + 4;
            }
        }
    }

private:
    void place() {
        const auto screen = Screens::main();
        const double screenWidth = screen ? screen->frame.size.width : 1440;
        const double screenHeight = screen ? screen->frame.size.height : 900;
        const double menuBar = screen ? screenHeight - screen->visibleFrame.maxY() : 25;
        QRectF frame = snapshot_.windowFrame.value_or(QRectF(0, menuBar, screenWidth, screenHeight - menuBar));
        // No window stands under the menu bar: one that reaches into it starts below it (its
        // content keeps its place on the screen).
        if (frame.top() < menuBar) frame.setTop(std::min(menuBar, frame.bottom() - 1));
        // Only when the application's window moves: a window manager may have moved this one.
        if (frame != placedFrame_) {
            setGeometry(frame.toRect());
            placedFrame_ = frame;
        }
        for (size_t index = 0; index < tabs_.size(); ++index) {
            tabs_[index]->setGeometry(int(8 + index * 128), 2, 124, tabRowHeight - 4);
        }
        std::map<std::string, FieldWidget*> kept;
        for (auto* field : fields_) {
            if (std::none_of(snapshot_.fields.begin(), snapshot_.fields.end(),
                             [&](const DrawnField& drawn) { return drawn.id == field->objectName().toStdString(); })) {
                delete field;
            } else {
                kept[field->objectName().toStdString()] = field;
            }
        }
        fields_.clear();
        for (const auto& drawn : snapshot_.fields) {
            auto*& widget = kept[drawn.id];
            if (!widget) widget = new FieldWidget(this, drawn.id);
            fields_.push_back(widget);
        }
        layoutContent();
        placed_ = true;
    }

    // The world is in screen coordinates: content stands where the screen has it, wherever the
    // window itself ended up (a window manager keeps frames on the screen).
    void layoutContent() {
        origin_ = QPointF(mapToGlobal(QPoint(0, 0)));
        for (size_t index = 0; index < fields_.size(); ++index) {
            fields_[index]->display(snapshot_.fields[index], origin_);
            fields_[index]->show();
            fields_[index]->raise();
        }
        for (auto* tab : tabs_) tab->raise();
    }

    void layoutIfMoved() {
        if (!placed_ || QPointF(mapToGlobal(QPoint(0, 0))) == origin_) return;
        layoutContent();
        update();
    }

    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        layoutIfMoved();
    }

    // Some platforms place a window they show without telling it that it moved.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        QTimer::singleShot(0, this, [this] { layoutIfMoved(); });
    }

    eventservices::EventLocation buttonLocation(const QPushButton& button) const {
        return displayLocation(QPointF(button.geometry().center()));
    }

    eventservices::EventLocation displayLocation(QPointF local) const {
        return eventservices::EventLocation{origin_.x() + local.x(), origin_.y() + local.y()};
    }

    void activateInWorld() {
        if (SimulatedDesktop::shared().frontProcess() != processIdentifier_) {
            SimulatedDesktop::shared().activate(processIdentifier_);
        }
    }

    void press(const QMouseEvent& event, int64_t clickState) {
        if (event.button() != Qt::LeftButton) return;
        activateInWorld();
        clickState_ = clickState;
        SimulatedHIDSource::mouse(EventType::leftMouseDown, displayLocation(event.position()), clickState);
        owner_.sync(processIdentifier_);
    }

    void selectPage(size_t index) {
        activateInWorld();
        owner_.world->selectPage(processIdentifier_, index);
        placed_ = false;
        sync();
    }

    void handleKey(const QKeyEvent& event, bool down) {
        activateInWorld();
        const uint64_t flags = eventFlags(event.modifiers());
        if (const auto modifier = modifierKeyCode(event.key())) {
            SimulatedHIDSource::flagsChanged(*modifier, flags);
            return;
        }
        const auto key = mapKey(event);
        if (!key) return;
        if (down) {
            SimulatedHIDSource::keyDown(key->keyCode, flags, key->characters, event.isAutoRepeat());
        } else if (!event.isAutoRepeat()) {
            SimulatedHIDSource::keyUp(key->keyCode, flags, key->characters);
        }
        owner_.sync(processIdentifier_);
    }

    SimulatedWorldWindows::State& owner_;
    int32_t processIdentifier_;
    std::vector<QPushButton*> tabs_;
    std::vector<FieldWidget*> fields_;
    Snapshot snapshot_;
    uint64_t snapshotChanges_ = 0;
    QPointF origin_;
    QRectF placedFrame_;
    bool placed_ = false;
    int64_t clickState_ = 1;
};

// The status bar where the desktop has none: the front application's name and the status items.
class MenuBarStrip final : public QWidget {
public:
    MenuBarStrip()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
        setObjectName(QStringLiteral("SimulatedMenuBarStrip"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        const auto screen = Screens::main();
        const double width = screen ? screen->frame.size.width : 1440;
        const double height = screen ? screen->frame.size.height - screen->visibleFrame.maxY() : 25;
        setGeometry(0, 0, int(width), std::max(1, int(height)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xEC, 0xEC, 0xEC));
        QFont font = qFont(".AppleSystemUIFont", 13, *this);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        QString front;
        if (const auto application = Workspace::frontmostApplication()) {
            front = QString::fromStdString(application->localizedName.value_or(""));
        }
        painter.drawText(QRectF(12, 0, width() / 2.0, height()), Qt::AlignLeft | Qt::AlignVCenter, front);
        for (const auto& item : SimulatedStatusBar::items()) {
            const auto frame = buttonRect(*item);
            if (!frame) continue;
            if (item->button().highlighted) painter.fillRect(*frame, QColor(0, 0, 0, 40));
            if (item->button().image.size.width <= 0 || item->button().image.size.height <= 0) continue;
            const QPixmap image = renderStatusItemImage(item->button().image);
            const QSizeF size = image.deviceIndependentSize();
            painter.drawPixmap(QPointF(frame->center().x() - size.width() / 2, frame->center().y() - size.height() / 2), image);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        for (const auto& item : SimulatedStatusBar::items()) {
            const auto frame = buttonRect(*item);
            if (!frame || !frame->contains(event->position())) continue;
            SimulatedStatusBar::click(*item, event->button() == Qt::RightButton ? SimulatedStatusBar::Button::right
                                                                                 : SimulatedStatusBar::Button::left);
            update();
            return;
        }
    }

private:
    // The item's button in the strip's coordinates (display coordinates: the strip is at the top).
    static std::optional<QRectF> buttonRect(const StatusItem& item) {
        const auto frame = item.buttonFrame();
        const auto screen = Screens::main();
        if (!frame || !screen) return std::nullopt;
        return QRectF(frame->minX(), screen->frame.size.height - frame->maxY(), frame->size.width, frame->size.height);
    }
};

}  // namespace

std::optional<QPixmap> worldBackdrop(const QRect& onScreen) {
    const QPoint centre = onScreen.center();
    const auto& windows = stacking();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        QWidget* shown = *window;
        if (!shown->isVisible() || !QRect(shown->mapToGlobal(QPoint(0, 0)), shown->size()).contains(centre)) continue;
        return shown->grab(QRect(shown->mapFromGlobal(onScreen.topLeft()), onScreen.size()));
    }
    return std::nullopt;
}

void SimulatedWorldWindows::State::sync(int32_t processIdentifier) {
    const auto found = windows.find(processIdentifier);
    if (found != windows.end()) static_cast<WorldWindow*>(found->second.get())->sync();
}

void SimulatedWorldWindows::State::syncAll() {
    for (auto& [processIdentifier, window] : windows) static_cast<WorldWindow*>(window.get())->sync();
    if (strip) strip->update();
}

void SimulatedWorldWindows::State::raise(int32_t processIdentifier) {
    const auto found = windows.find(processIdentifier);
    if (found == windows.end()) return;
    found->second->raise();
    found->second->activateWindow();
    bringToFront(found->second.get());
    refreshWorldBackdrops();
    // Without a window manager nothing keeps the floating windows (the ghost text, the strip, a
    // popover) above the one just raised.
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && (widget->windowFlags() & Qt::WindowStaysOnTopHint)) widget->raise();
    }
    if (strip) strip->update();
}

std::unique_ptr<SimulatedWorldWindows> SimulatedWorldWindows::open(std::shared_ptr<SimulatedWorld> world) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto state = std::make_unique<State>();
    state->world = std::move(world);
    auto* raw = state.get();
    // A person reads the fields in their fonts: what the host reports of their layout follows
    // the text as drawn, so the caret ends the last letter and the ghost text continues it.
    SimulatedDesktop::shared().accessibility()->setFieldsMeasureText(true);

    if (!SimulatedStatusBar::hasTrayHost()) {
        const auto screen = Screens::main();
        const double width = screen ? screen->frame.size.width : 1440;
        const double height = screen ? screen->frame.size.height : 900;
        const double menuBar = screen ? height - screen->visibleFrame.maxY() : 25;
        if (!SimulatedStatusBar::isInstalled()) {
            const double buttonHeight = std::min(menuBar, 24.0);
            SimulatedStatusBar::install(Rect{{width - 140, height - buttonHeight}, {28, buttonHeight}});
            state->installedStatusBar = true;
        }
        if (menuBar > 0) {
            state->strip = std::make_unique<MenuBarStrip>();
            state->strip->show();
        }
    }

    for (const auto& application : state->world->applications()) {
        auto window = std::make_unique<WorldWindow>(*raw, application);
        window->sync();
        window->show();
        state->windows.emplace(application.processIdentifier, std::move(window));
    }
    if (const auto front = SimulatedDesktop::shared().frontProcess()) raw->raise(*front);

    state->input = SimulatedDesktop::shared().addInputObserver([raw](int32_t processIdentifier) { raw->sync(processIdentifier); });
    state->activations = Workspace::observeActivations(
        [raw](const RunningApplication& application) { raw->raise(application.processIdentifier); });
    state->timer = std::make_unique<QTimer>();
    QObject::connect(state->timer.get(), &QTimer::timeout, [raw] { raw->syncAll(); });
    state->timer->start(refreshMilliseconds);
    return std::unique_ptr<SimulatedWorldWindows>(new SimulatedWorldWindows(std::move(state)));
}

void SimulatedWorldWindows::presentChosenWorld() {
    CORVALINE_ASSERT_MAIN_THREAD();
    std::shared_ptr<SimulatedWorld> world;
    try {
        world = SimulatedWorld::load(SimulatedWorld::chosenFile());
    } catch (const SimulatedWorldError& error) {
        std::fprintf(stderr, "Corvaline: the simulated world cannot be loaded: %s\n", error.what());
        std::exit(EXIT_FAILURE);
    }
    // The windows go before the toolkit's application object does.
    auto windows = std::make_shared<std::unique_ptr<SimulatedWorldWindows>>(open(std::move(world)));
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [windows] { windows->reset(); });
}

SimulatedWorldWindows::SimulatedWorldWindows(std::unique_ptr<State> state) : state_(std::move(state)) {}

SimulatedWorldWindows::~SimulatedWorldWindows() {
    state_->timer.reset();
    state_->input.cancel();
    state_->activations.cancel();
    state_->windows.clear();
    state_->strip.reset();
    if (state_->installedStatusBar) SimulatedStatusBar::remove();
    SimulatedDesktop::shared().accessibility()->setFieldsMeasureText(false);
}

void SimulatedWorldWindows::refresh() { state_->syncAll(); }

bool SimulatedWorldWindows::hasMenuBarStrip() const { return state_->strip != nullptr; }

}  // namespace corvaline::desktop
