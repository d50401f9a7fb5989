#include "Application/UI/ViewWidgets.h"

#include <QtCore/QVariant>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Application/UI/SymbolImage.h"
#include "Platform/Desktop/StatusItemToolkit.h"

namespace corvaline::views {

namespace {
bool animations = true;
}  // namespace

bool animationsEnabled() { return animations; }
void setAnimationsEnabled(bool enabled) { animations = enabled; }

QColor resolve(const ViewColor& color, const QPalette& palette) {
    QColor base;
    switch (color.role) {
        case ViewColor::Role::primary: base = palette.color(QPalette::WindowText); break;
        case ViewColor::Role::secondary: {
            base = palette.color(QPalette::WindowText);
            base.setAlphaF(0.55f);
            break;
        }
        case ViewColor::Role::tertiary: {
            base = palette.color(QPalette::WindowText);
            base.setAlphaF(0.3f);
            break;
        }
        case ViewColor::Role::accent: base = palette.color(QPalette::Highlight); break;
        case ViewColor::Role::green: base = QColor(52, 199, 89); break;
        case ViewColor::Role::red: base = QColor(255, 59, 48); break;
        case ViewColor::Role::orange: base = QColor(255, 149, 0); break;
        case ViewColor::Role::yellow: base = QColor(255, 204, 0); break;
        case ViewColor::Role::blue: base = QColor(0, 122, 255); break;
        case ViewColor::Role::purple: base = QColor(175, 82, 222); break;
        case ViewColor::Role::gray: base = QColor(142, 142, 147); break;
        case ViewColor::Role::white: base = QColor(255, 255, 255); break;
        case ViewColor::Role::clear: base = QColor(0, 0, 0, 0); break;
        case ViewColor::Role::controlBackground:
        case ViewColor::Role::textBackground: base = palette.color(QPalette::Base); break;
        case ViewColor::Role::windowBackground: base = palette.color(QPalette::Window); break;
        case ViewColor::Role::underPageBackground: base = palette.color(QPalette::Window).darker(106); break;
        case ViewColor::Role::separator: {
            base = palette.color(QPalette::WindowText);
            base.setAlphaF(0.12f);
            break;
        }
    }
    base.setAlphaF(static_cast<float>(base.alphaF() * color.opacity));
    return base;
}

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QFont systemFont(double points, bool semibold) {
    QFont font = QApplication::font();
    font.setPixelSize(static_cast<int>(std::lround(points)));
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return font;
}

QFont styleFont(TextStyle style, bool semibold, bool bold) {
    double points = 13;
    switch (style) {
        case TextStyle::caption2: points = 10; break;
        case TextStyle::caption: points = 11; break;
        case TextStyle::subheadline:
        case TextStyle::callout: points = 12; break;
        case TextStyle::body: points = 13; break;
        case TextStyle::title3: points = 15; break;
    }
    QFont font = systemFont(points, semibold);
    if (bold) font.setWeight(QFont::Bold);
    return font;
}

QLabel* label(std::string_view text, const QFont& font, const ViewColor& color, bool wraps, QWidget* parent) {
    auto* label = new QLabel(qtext(text), parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    setTextColor(label, color);
    return label;
}

namespace {

// Where a widget keeps the colours it took from the views: a role and an opacity each.
constexpr const char* textColorProperty = "corvalineTextColor";
constexpr const char* fillColorProperty = "corvalineFillColor";
constexpr const char* prominentTintProperty = "corvalineProminentTint";

QVariant stored(const ViewColor& color) { return QVariantList{static_cast<int>(color.role), color.opacity}; }

std::optional<ViewColor> remembered(const QWidget* widget, const char* property) {
    const QVariant value = widget->property(property);
    if (!value.isValid()) return std::nullopt;
    const QVariantList parts = value.toList();
    if (parts.size() != 2) return std::nullopt;
    return ViewColor::of(static_cast<ViewColor::Role>(parts[0].toInt()), parts[1].toDouble());
}

void applyTextColor(QWidget* widget, const ViewColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, resolve(color, QApplication::palette()));
    widget->setPalette(palette);
}

void applyFill(QWidget* widget, const ViewColor& color) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, resolve(color, QApplication::palette()));
    widget->setPalette(palette);
}

void applyProminent(QPushButton* button, const std::optional<ViewColor>& tint) {
    const QColor fill = tint ? resolve(*tint, QApplication::palette()) : QApplication::palette().color(QPalette::Highlight);
    QPalette palette = button->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, fill);
        palette.setColor(group, QPalette::ButtonText, QColor(255, 255, 255));
    }
    button->setPalette(palette);
}

void restyleOne(QWidget* widget) {
    if (auto color = remembered(widget, textColorProperty)) applyTextColor(widget, *color);
    if (auto color = remembered(widget, fillColorProperty)) applyFill(widget, *color);
    if (auto* button = qobject_cast<QPushButton*>(widget); button && button->property(prominentTintProperty).isValid()) {
        applyProminent(button, remembered(widget, prominentTintProperty));
    }
    widget->update();
}

}  // namespace

void setTextColor(QWidget* widget, const ViewColor& color) {
    widget->setProperty(textColorProperty, stored(color));
    applyTextColor(widget, color);
}

void fillBackground(QWidget* widget, const ViewColor& color) {
    widget->setProperty(fillColorProperty, stored(color));
    applyFill(widget, color);
}

void restyle(QWidget* root) {
    restyleOne(root);
    for (QWidget* child : root->findChildren<QWidget*>()) restyleOne(child);
}

SymbolBadge::SymbolBadge(std::string_view symbol, double glyphPoints, ViewColor glyphColor, double diameter,
                         ViewColor fill, QWidget* parent)
    : QWidget(parent),
      symbol_(symbol),
      outlinePoints_(std::round(glyphPoints * 4 / 3)),
      glyph_(SymbolImage::outline(symbol).empty() ? qtext(SymbolImage::glyph(symbol)) : QString()),
      glyphColor_(glyphColor),
      fill_(fill) {
    font_ = QFont(qtext(SymbolImage::fontFamily));
    font_.setPixelSize(static_cast<int>(std::lround(glyphPoints)));
    font_.setWeight(QFont::DemiBold);
    const int side = static_cast<int>(std::lround(diameter));
    setFixedSize(side, side);
    setAccessibleName(qtext(symbol));
}

void SymbolBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = QApplication::palette();
    if (fill_.role != ViewColor::Role::clear) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(resolve(fill_, palette));
        painter.drawEllipse(QRectF(rect()));
    }
    if (auto shapes = SymbolImage::outline(symbol_); !shapes.empty()) {
        const double ratio = painter.device()->devicePixelRatioF();
        const auto pixel = [ratio](double value) { return std::round(value * ratio) / ratio; };
        const double side = std::min({outlinePoints_, double(width()), double(height())});
        const QRectF square(pixel((width() - side) / 2), pixel((height() - side) / 2), side, side);
        const desktop::StatusItemImage image{.size = {SymbolImage::outlineSide, SymbolImage::outlineSide}, .shapes = std::move(shapes)};
        desktop::paintStatusItemImage(painter, image, square, resolve(glyphColor_, palette));
        return;
    }
    painter.setPen(resolve(glyphColor_, palette));
    painter.setFont(font_);
    painter.drawText(rect(), Qt::AlignCenter, glyph_);
}

RoundedPanel::RoundedPanel(double radius, ViewColor fill, ViewColor border, QWidget* parent)
    : QFrame(parent), radius_(radius), fill_(fill), border_(border) {}

void RoundedPanel::setColors(ViewColor fill, ViewColor border) {
    fill_ = fill;
    border_ = border;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = QApplication::palette();
    const QRectF outer(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolve(fill_, palette));
    painter.drawRoundedRect(outer, radius_, radius_);
    // A hairline inside the edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(resolve(border_, palette), 1));
    painter.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5, radius_ - 0.5);
}

QWidget* applicationIcon(double side, double cornerRadius, QWidget* parent) {
    auto* tile = new RoundedPanel(cornerRadius, ViewColor::accent(), ViewColor::clear(), parent);
    const int pixels = static_cast<int>(std::lround(side));
    tile->setFixedSize(pixels, pixels);
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    // The glyph takes a little under half the tile.
    layout->addWidget(new SymbolBadge("sparkles", side * 34 / 72, ViewColor::white(), side, ViewColor::clear()), 0,
                      Qt::AlignCenter);
    return tile;
}

QWidget* leading(QWidget* widget, int maximumWidth) {
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    widget->setMaximumWidth(maximumWidth);
    layout->addWidget(widget, 1);
    layout->addStretch(0);
    return container;
}

QWidget* dot(QWidget* parent) {
    return new SymbolBadge("", 1, ViewColor::clear(), 3, ViewColor::secondary(), parent);
}

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(QWidget* owner, int spacing, Qt::Alignment alignment) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    if (alignment) layout->setAlignment(alignment);
    return layout;
}

void makeProminent(QPushButton* button, const std::optional<ViewColor>& tint) {
    // An invalid stored tint is the accent colour.
    button->setProperty(prominentTintProperty, tint ? stored(*tint) : QVariant(QVariantList{}));
    applyProminent(button, tint);
}

}  // namespace corvaline::views
