// One live field of a world's window: a child placed at the element's frame, drawn from the
// element's text, selection and caret, or as a document's page.

#include "Platform/Desktop/Internal/SimulatedWorldWindowParts.h"

#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/Internal/TextDrawing.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace corvaline::desktop {

namespace {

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

}  // namespace

QWidget* makeWorldField(QWidget* window, const std::string& id) { return new FieldWidget(window, id); }

void displayWorldField(QWidget& field, const DrawnField& drawn, QPointF origin) {
    static_cast<FieldWidget&>(field).display(drawn, origin);
}

}  // namespace corvaline::desktop
