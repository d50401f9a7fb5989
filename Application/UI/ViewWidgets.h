#pragma once

// The small toolkit pieces every window's thin widgets are drawn with: colours resolved from
// the palette, fonts in the platform's text styles, symbol badges, rounded panels and dots.
// Sizes are in points, one point one device-independent pixel.

#include <optional>
#include <string>
#include <string_view>

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "Application/UI/ViewColor.h"

namespace corvaline::views {

QColor resolve(const ViewColor& color, const QPalette& palette);

// Whether views animate their changes (on by default; screenshot checks turn it off so that
// every image shows the final state).
bool animationsEnabled();
void setAnimationsEnabled(bool enabled);
QString qtext(std::string_view text);

enum class TextStyle { caption2,
                       caption,
                       subheadline,
                       callout,
                       body,
                       title3 };

// The system font at a size in points.
QFont systemFont(double points, bool semibold = false);
QFont styleFont(TextStyle style, bool semibold = false, bool bold = false);

// A label in a font and colour; wrapping when asked.
QLabel* label(std::string_view text, const QFont& font, const ViewColor& color, bool wraps = false,
              QWidget* parent = nullptr);

// The colours a widget takes from the views (its text, its filled background, a prominent
// button's tint) are remembered with it, so that restyle() can resolve them again against a new
// palette (a change between light and dark appearance) without building anything afresh.
void setTextColor(QWidget* widget, const ViewColor& color);
void fillBackground(QWidget* widget, const ViewColor& color);
// Resolves the remembered colours of `root` and everything in it against the application's
// palette now, and draws them again.
void restyle(QWidget* root);

// A symbol drawn as its glyph, or as its shapes where it has an outline (a square a third larger
// than the glyph, on whole pixels): on a filled circle when `fill` is not clear.
class SymbolBadge final : public QWidget {
public:
    SymbolBadge(std::string_view symbol, double glyphPoints, ViewColor glyphColor, double diameter, ViewColor fill,
                QWidget* parent = nullptr);
    // The glyph's text, empty for an unknown symbol or one drawn as shapes.
    QString glyph() const { return glyph_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    double outlinePoints_;
    QString glyph_;
    QFont font_;
    ViewColor glyphColor_;
    ViewColor fill_;
};

// A rounded rectangle with a fill and a 1-point border inside its edge; holds a layout.
class RoundedPanel final : public QFrame {
public:
    RoundedPanel(double radius, ViewColor fill, ViewColor border, QWidget* parent = nullptr);
    void setColors(ViewColor fill, ViewColor border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    ViewColor fill_;
    ViewColor border_;
};

// The application's icon: its sparkles glyph in white on an accent tile, `side` points square.
QWidget* applicationIcon(double side, double cornerRadius, QWidget* parent = nullptr);

// `widget` at the leading edge, as wide as its container up to its maximum width.
QWidget* leading(QWidget* widget, int maximumWidth);

// The 3-point separator of a detail line.
QWidget* dot(QWidget* parent = nullptr);

// A column or a row laid out over all of `owner`, its items `spacing` points apart. A row's
// alignment, when given, aligns its items one by one (an alignment of the whole layout would size
// wrapping labels by their hint instead of their width).
QVBoxLayout* column(QWidget* owner, int spacing);
QHBoxLayout* row(QWidget* owner, int spacing, Qt::Alignment alignment = {});

// The prominent bordered look: the button filled with `tint` (the accent colour when absent),
// its title white.
void makeProminent(QPushButton* button, const std::optional<ViewColor>& tint = std::nullopt);

}  // namespace corvaline::views
