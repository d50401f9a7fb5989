// One live field of a world's window: a child placed at the element's frame, drawn from the
// element's text, selection and caret, or as a document's page; and the keys a person types into
// it.

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>

#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/Internal/SimulatedWorldWindowParts.h"
#include "Platform/Desktop/Internal/TextDrawing.h"
#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/SimulatedHIDSource.h"

namespace corvaline::desktop {

namespace {

// The least room between a field's border and its text.
constexpr double minimumInset = 8;

// One live field of a window: a child placed at the element's frame, drawn from the element.
class FieldWidget final : public QWidget {
public:
    FieldWidget(QWidget* parent, std::string id) : QWidget(parent) {
        setObjectName(QString::fromStdString(id));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);  // the window presses the pointer
    }

    void display(const DrawnField& field, QPointF origin) {
        // A document editor draws its page's sheet; its own frame is a point. A field whose text
        // starts close to its frame draws its box a little wider, so that no letter touches the
        // border (the text, and what the field reports of it, stays where it is).
        const QRectF shown = field.document ? field.document->sheet
                             : field.hidden ? field.frame
                                            : field.frame.adjusted(-padding(field.inset.x()), -padding(field.inset.y()),
                                                                   padding(field.inset.x()), padding(field.inset.y()));
        const QRect geometry = shown.translated(-origin).toRect();
        if (shown_ && field == field_ && geometry == this->geometry()) return;
        // A key changes a line or two and the caret: only they are painted again.
        const bool partly = shown_ && geometry == this->geometry() && shown.topLeft() == origin_ &&
                            !field.document && !field_.document && field.hidden == field_.hidden &&
                            field.focused == field_.focused;
        const QRegion changed = partly ? changedRegion(field_, field) : QRegion();
        shown_ = true;
        field_ = field;
        origin_ = shown.topLeft();
        // A field paints all of its rectangle (a hidden one only its text): repainting it needs
        // nothing of the window behind it.
        setAttribute(Qt::WA_OpaquePaintEvent, !field.hidden || field.document.has_value());
        setGeometry(geometry);
        if (partly) {
            update(changed);
        } else {
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        if (field_.document) return paintDocument(painter, *field_.document);
        if (!field_.hidden) {
            painter.fillRect(rect(), QColor(255, 255, 255));
            if (field_.boxed) {
                painter.setPen(QColor(field_.focused ? 0x4A90D9 : 0xC8C8C8));
                painter.drawRect(rect().adjusted(0, 0, -1, -1));
            }
        }
        const Font font = desktopFont(field_.fontName, field_.fontSize);
        // A scrolled text is cut at the field's frame, inside its border.
        if (!field_.hidden) painter.setClipRect(field_.frame.translated(-origin_).intersected(QRectF(rect().adjusted(1, 1, -1, -1))));
        const QRectF exposed = QRectF(event->rect()).adjusted(-3, 0, 3, 0);
        for (const auto& cluster : field_.clusters) {
            const QRectF bounds = cluster.bounds.translated(-origin_);
            if (!bounds.intersects(exposed)) continue;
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

    static double padding(double inset) { return std::max(0.0, minimumInset - inset); }

    // What differs between two displays of one field, in the widget's coordinates: the runs that
    // changed (a glyph may reach a little past its advance) and the caret that moved.
    QRegion changedRegion(const DrawnField& before, const DrawnField& after) const {
        QRegion region;
        const auto add = [&](const QRectF& onScreen) {
            region += onScreen.translated(-origin_).adjusted(-3, -1, 3, 1).toAlignedRect();
        };
        const size_t count = std::max(before.clusters.size(), after.clusters.size());
        for (size_t index = 0; index < count; ++index) {
            const auto* old = index < before.clusters.size() ? &before.clusters[index] : nullptr;
            const auto* now = index < after.clusters.size() ? &after.clusters[index] : nullptr;
            if (old && now && *old == *now) continue;
            if (old) add(old->bounds);
            if (now) add(now->bounds);
        }
        if (before.caret != after.caret) {
            if (before.caret) add(*before.caret);
            if (after.caret) add(*after.caret);
        }
        return region;
    }

    DrawnField field_;
    QPointF origin_;
    bool shown_ = false;
};

}  // namespace

QWidget* makeWorldField(QWidget* window, const std::string& id) { return new FieldWidget(window, id); }

void displayWorldField(QWidget& field, const DrawnField& drawn, QPointF origin) {
    static_cast<FieldWidget&>(field).display(drawn, origin);
}

}  // namespace corvaline::desktop

// A person's keys on the world's windows as the simulated HID source types them.

namespace corvaline::desktop {

namespace {

using eventservices::EventFlag;
using eventservices::SimulatedHIDSource;

}  // namespace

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

}  // namespace corvaline::desktop
