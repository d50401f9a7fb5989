// The world's windows as a person sees and uses them: an application's window, drawn from its
// tree, with its live fields and page buttons, taking keys and presses as a person's, and what
// lies under a panel that is not opaque.

#include "Platform/Desktop/Internal/SimulatedWorldWindowParts.h"

#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/Internal/TextDrawing.h"
#include "Platform/Desktop/Internal/WorldBackdrop.h"
#include "Platform/Desktop/Screens.h"
#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/SimulatedHIDSource.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QMoveEvent>
#include <QtGui/QPainter>
#include <QtCore/QTimer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace corvaline::desktop {

namespace {

using eventservices::EventFlag;
using eventservices::EventType;
using eventservices::SimulatedHIDSource;

constexpr uint64_t chordFlags = EventFlag::command | EventFlag::shift | EventFlag::option | EventFlag::control;

// The row of page buttons above a window's content.
constexpr int tabRowHeight = 28;
// How far a field's box reaches past its frame at most.
constexpr double minimumFieldInset = 8;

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
        if (application->windowClosed) {
            placed_ = false;
            return;
        }
        // Only the window in front shows its focused field's caret.
        const bool front = worldFrontProcess() == processIdentifier_;
        if (front != front_) {
            front_ = front;
            if (placed_) layoutContent();
        }
        for (size_t index = 0; index < tabs_.size(); ++index) tabs_[index]->setChecked(index == application->selectedPage);
        // What the window shows comes from its application's tree alone: unchanged since the last
        // look, there is nothing to read again.
        const auto changes = worldChangeCount(processIdentifier_);
        if (placed_ && changes == snapshotChanges_) {
            layoutIfMoved();
            return;
        }
        auto fresh = worldSnapshot(processIdentifier_);
        snapshotChanges_ = changes;
        if (placed_ && fresh == snapshot_) {
            layoutIfMoved();
            return;
        }
        // The window itself draws its frame and the texts around the fields; a change inside a
        // field repaints only that field.
        const bool windowChanged = !placed_ || fresh.windowFrame != snapshot_.windowFrame || fresh.texts != snapshot_.texts ||
                                   fresh.messages != snapshot_.messages || fresh.list != snapshot_.list ||
                                   fresh.bundleIdentifier != snapshot_.bundleIdentifier || showsDocument(fresh) != showsDocument(snapshot_) ||
                                   composerFrame(fresh) != composerFrame(snapshot_);
        snapshot_ = std::move(fresh);
        // Texts are laid out again only when they changed (a key changes a field).
        if (windowChanged) textsOrigin_.reset();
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

    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (!event->isAccepted()) return;
        // Told after the window went: the window now on top takes the front.
        QTimer::singleShot(0, this, [this] { owner_.closed(processIdentifier_); });
    }

    void mousePressEvent(QMouseEvent* event) override { press(*event, 1); }
    // A drag with the button down: a page selects the words of its text the pointer passes over
    // before the application hears of the move.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        if (dragFrom_) selectDragged(*dragFrom_, event->position());
        SimulatedHIDSource::mouse(EventType::leftMouseDragged, displayLocation(event->position()), clickState_);
        owner_.sync(processIdentifier_);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override { press(*event, 2); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        SimulatedHIDSource::mouse(EventType::leftMouseUp, displayLocation(event->position()), clickState_);
        dragFrom_.reset();
        owner_.sync(processIdentifier_);
    }

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        // What is repainted is often a small part (a field, what a ghost text's backdrop covers):
        // texts elsewhere are not laid out.
        const QRectF exposed = event->rect();
        const WindowLook& look = windowLook(snapshot_.bundleIdentifier);
        painter.fillRect(rect(), look.background);
        if (!tabs_.empty()) painter.fillRect(QRectF(0, 0, width(), tabRowHeight), QColor(0xDE, 0xDE, 0xDE));
        // Windows of several applications overlap: an edge tells them apart.
        painter.setPen(QColor(0xA0, 0xA0, 0xA0));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        paintBoxes(painter, boxes_, exposed);
        for (const auto& [index, placed] : placedTexts_) {
            const auto& text = snapshot_.texts[index];
            const auto& [at, fitted, shown] = placed;
            // Centred on its frame, a line taller than the frame reaches past it.
            const double lineHeight = QFontMetricsF(fitted).height();
            if (!at.adjusted(0, -lineHeight, 0, lineHeight).intersects(exposed)) continue;
            if (text.frame && text.selectable && text.selectable->selected) {
                const auto [first, last] = *text.selectable->selected;
                const double left = runsWidth(*text.selectable, fitted, first);
                painter.fillRect(QRectF(at.left() + left, at.center().y() - lineHeight / 2,
                                        runsWidth(*text.selectable, fitted, last) - left, lineHeight),
                                 QColor(0xB4, 0xD5, 0xFE));
            }
            if (text.toolbar && text.field) {
                // A toolbar's text field (a browser's address).
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0xE8, 0xE8, 0xEA));
                painter.drawRoundedRect(at.adjusted(-10, -4, 10, 4), 8, 8);
                painter.restore();
            }
            QFont drawn = fitted;
            drawn.setUnderline(text.link && text.role != DrawnText::Role::time);
            painter.setFont(drawn);
            painter.setPen(text.role == DrawnText::Role::time ? QColor(0x61, 0x60, 0x61)
                           : text.link                        ? QColor(0x1D, 0x64, 0xC8)
                                                              : QColor(0x1D, 0x1C, 0x1D));
            painter.drawText(at, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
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
        std::map<std::string, QWidget*> kept;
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
            if (!widget) widget = makeWorldField(this, drawn.id);
            fields_.push_back(widget);
        }
        layoutContent();
        placed_ = true;
    }

    // The world is in screen coordinates: content stands where the screen has it, wherever the
    // window itself ended up (a window manager keeps frames on the screen).
    void layoutContent() {
        origin_ = QPointF(mapToGlobal(QPoint(0, 0)));
        if (textsOrigin_ != origin_) layoutTexts();
        for (size_t index = 0; index < fields_.size(); ++index) {
            DrawnField shown = snapshot_.fields[index];
            if (!front_) {
                shown.focused = false;
                shown.caret.reset();
            }
            displayWorldField(*fields_[index], shown, origin_);
            fields_[index]->show();
            fields_[index]->raise();
        }
        for (auto* tab : tabs_) tab->raise();
    }

    // The face a text of this role is drawn in, at `size` (its own, or smaller to fit its frame).
    QFont roleFont(DrawnText::Role role, double size) const {
        QFont font = qFont(".AppleSystemUIFont", size, *this);
        font.setBold(role == DrawnText::Role::sender || role == DrawnText::Role::heading);
        return font;
    }
    static double roleSize(DrawnText::Role role) {
        return role == DrawnText::Role::time ? 11 : role == DrawnText::Role::heading ? 15
                                                                                     : 13;
    }

    // Where the window's texts stand: those with frames at them, in the size that fits each in
    // its frame (on its paragraph's row a text follows the one before it, a space between them
    // unless one of them holds it, as the page draws them); the toolbar's in a row along the top,
    // with a document's other texts; the rest in a column at the left; and the conversation,
    // the list and the avatars around them.
    void layoutTexts() {
        placedTexts_.clear();
        boxes_.clear();
        textsOrigin_ = origin_;
        const WindowLook& look = windowLook(snapshot_.bundleIdentifier);
        const QFont font = qFont(".AppleSystemUIFont", 13, *this);
        const QFontMetricsF metrics(font);
        struct Flow {
            uint64_t group = 0;
            double top = 0;
            double end = 0;
            bool endsInSpace = true;
        };
        std::optional<Flow> flow;
        const double contentTop = tabs_.empty() ? 0 : tabRowHeight;
        const bool document = showsDocument(snapshot_);
        const bool toolbar = document || std::any_of(snapshot_.texts.begin(), snapshot_.texts.end(), [](const DrawnText& text) {
                                 return text.toolbar && !text.frame;
                             });
        double across = 22;
        double column = contentTop + (toolbar ? 44 : 12);
        // A time stamp follows its sender's name on the name's line.
        std::optional<QRectF> sender;
        for (size_t index = 0; index < snapshot_.texts.size(); ++index) {
            const auto& text = snapshot_.texts[index];
            const double size = roleSize(text.role);
            if (!text.frame) {
                const QFont face = roleFont(text.role, size);
                const QFontMetricsF faceMetrics(face);
                if (text.toolbar || document) {
                    const QString shown = faceMetrics.elidedText(text.text, Qt::ElideRight, std::max(width() - across - 22, 0.0));
                    // A toolbar's field (a browser's address) is wider than its text.
                    const bool field = text.toolbar && text.field;
                    const double advance = std::max(faceMetrics.horizontalAdvance(shown), field ? std::min(480.0, width() / 2.0) : 0.0);
                    placedTexts_.emplace(index, PlacedText{QRectF(across, contentTop + 10, advance + 1, faceMetrics.height()), face, shown});
                    across += advance + (field ? 40 : 24);
                } else {
                    const QString shown = faceMetrics.elidedText(text.text, Qt::ElideRight, std::max(width() / 3.0, 120.0));
                    placedTexts_.emplace(index, PlacedText{QRectF(12, column, faceMetrics.horizontalAdvance(shown) + 1, faceMetrics.height()), face, shown});
                    column += faceMetrics.height() + 4;
                }
                continue;
            }
            QRectF at = text.frame->translated(-origin_);
            if (flow && text.group != 0 && flow->group == text.group && std::abs(flow->top - at.top()) < 1 &&
                at.left() > flow->end) {
                const bool spaced = flow->endsInSpace || (!text.text.isEmpty() && text.text.front().isSpace());
                const double left = flow->end + (spaced ? 0 : metrics.horizontalAdvance(QLatin1Char(' ')));
                at.setLeft(std::min(left, at.left()));
                at.setWidth(text.frame->width());
            }
            if (text.role == DrawnText::Role::time && sender && std::abs(sender->top() - at.top()) < 1 && at.left() > sender->right()) {
                at.moveLeft(sender->right() + 8);
            }
            // A label as wide as its frame: a smaller size before a cut word.
            QFont fitted = roleFont(text.role, size);
            for (double smaller = size; smaller > 9 && QFontMetricsF(fitted).horizontalAdvance(text.text) > at.width(); smaller -= 0.5) {
                fitted = roleFont(text.role, smaller - 0.5);
            }
            const QString shown = QFontMetricsF(fitted).elidedText(text.text, Qt::ElideRight, std::max(at.width(), 40.0));
            flow = Flow{.group = text.group,
                        .top = at.top(),
                        .end = at.left() + QFontMetricsF(fitted).horizontalAdvance(shown),
                        .endsInSpace = !shown.isEmpty() && shown.back().isSpace()};
            if (text.role == DrawnText::Role::sender) {
                sender = QRectF(at.left(), at.top(), QFontMetricsF(fitted).horizontalAdvance(shown), at.height());
            }
            if (look.avatars && text.role == DrawnText::Role::sender) {
                auto avatar = layoutAvatar(text.text, at, *this);
                boxes_.insert(boxes_.end(), avatar.begin(), avatar.end());
            }
            placedTexts_.emplace(index, PlacedText{at, fitted, shown});
        }
        // The conversation, between the composer's edges (or the window's), under the column.
        ConversationColumn conversation{.left = 24, .right = width() - 24.0, .top = column + 12};
        if (const auto composer = composerFrame(snapshot_)) {
            conversation.left = composer->left() - origin_.x();
            conversation.right = composer->right() - origin_.x();
        }
        auto messages = layoutConversation(snapshot_.messages, look, conversation, origin_, *this);
        boxes_.insert(boxes_.end(), messages.begin(), messages.end());
        // The list beside the fields.
        if (snapshot_.list) {
            double left = 0;
            for (const auto& field : snapshot_.fields) left = std::max(left, field.frame.right() - origin_.x() + minimumFieldInset);
            const QRectF area(left + 16, contentTop + 8, width() - left - 24, height() - contentTop - 16);
            if (area.width() >= 120) {
                auto list = layoutList(*snapshot_.list, area, *this);
                boxes_.insert(boxes_.end(), list.begin(), list.end());
            }
        }
    }

    // The field a conversation stands above: the focused one, else the last shown.
    static std::optional<QRectF> composerFrame(const Snapshot& snapshot) {
        std::optional<QRectF> frame;
        for (const auto& field : snapshot.fields) {
            if (field.hidden || field.document) continue;
            if (field.focused) return field.frame;
            frame = field.frame;
        }
        return frame;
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
        if (worldFrontProcess() != processIdentifier_) {
            activateWorldProcess(processIdentifier_);
        }
    }

    void press(const QMouseEvent& event, int64_t clickState) {
        if (event.button() != Qt::LeftButton) return;
        activateInWorld();
        clickState_ = clickState;
        dragFrom_ = event.position();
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
        // A press in the window that holds the keys brings its application forward. A key that
        // reaches another window is the pointer's (the window that held the keys closed, as a
        // popover does on Escape's press): it goes to the application in front, as every key of
        // the desktop does, whose window takes the keys again. A release never brings an
        // application forward.
        if (!isActiveWindow()) {
            if (const auto front = worldFrontProcess()) owner_.raise(*front);
        } else if (down) {
            activateInWorld();
        }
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
        // Command-W closes an application's window, once its press reached the application.
        if (down && !event.isAutoRepeat() && (flags & chordFlags) == EventFlag::command &&
            key->characters == u"w") {
            close();
        }
    }

    // How wide the first `count` marker positions of a selectable text are drawn.
    static double runsWidth(const DrawnText::Selectable& selectable, const QFont& font, size_t count) {
        QString text;
        for (size_t index = 0; index < count && index < selectable.texts.size(); ++index) text += selectable.texts[index];
        return QFontMetricsF(font).horizontalAdvance(text);
    }

    // Selects the positions of the text under both ends of the drag, and those between them.
    void selectDragged(QPointF from, QPointF to) {
        for (const auto& [index, placed] : placedTexts_) {
            const auto& text = snapshot_.texts[index];
            if (!text.selectable || !placed.at.contains(from)) continue;
            const auto& selectable = *text.selectable;
            const auto positionAt = [&, &placed = placed](double x) {
                size_t position = 0;
                while (position + 1 < selectable.markers.size() &&
                       placed.at.left() + runsWidth(selectable, placed.font, position + 1) <= x) {
                    ++position;
                }
                return position;
            };
            const auto first = std::min(positionAt(from.x()), positionAt(to.x()));
            const auto last = std::max(positionAt(from.x()), positionAt(to.x()));
            selectWorldTextMarkers(processIdentifier_, selectable.holder, selectable.markers[first],
                                   last + 1 < selectable.markers.size() ? selectable.markers[last + 1] : selectable.end);
            return;
        }
    }

    struct PlacedText {
        QRectF at;
        QFont font;
        QString shown;
    };

    SimulatedWorldWindows::State& owner_;
    int32_t processIdentifier_;
    // Where the texts at their frames were drawn last, by their place in the snapshot.
    std::map<size_t, PlacedText> placedTexts_;
    std::optional<QPointF> textsOrigin_;  // the origin they were laid out at
    std::optional<QPointF> dragFrom_;
    std::vector<QPushButton*> tabs_;
    std::vector<QWidget*> fields_;
    // The conversation, the list and the avatars, laid out with the texts.
    std::vector<PlacedBox> boxes_;
    bool front_ = false;
    Snapshot snapshot_;
    uint64_t snapshotChanges_ = 0;
    QPointF origin_;
    QRectF placedFrame_;
    bool placed_ = false;
    int64_t clickState_ = 1;
};

}  // namespace

Font desktopFont(const std::string& name, double size) {
    if (auto font = Font::named(name, size)) return *font;
    if (auto font = Font::system(size)) return *font;
    return *Font::system(Font::systemFontSize());
}

QFont qFont(const std::string& name, double size, const QPaintDevice& device) {
    return drawingFont(desktopFont(name, size), device);
}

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

std::unique_ptr<QWidget> makeWorldWindow(SimulatedWorldWindows::State& owner, const SimulatedWorld::Application& application) {
    return std::make_unique<WorldWindow>(owner, application);
}

void syncWorldWindow(QWidget& window) { static_cast<WorldWindow&>(window).sync(); }

void bringWorldWindowToFront(QWidget* window) { bringToFront(window); }

std::optional<int32_t> topWorldWindowProcess() {
    const auto& windows = stacking();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if ((*window)->isVisible()) return static_cast<WorldWindow*>(*window)->processIdentifier();
    }
    return std::nullopt;
}

}  // namespace corvaline::desktop
