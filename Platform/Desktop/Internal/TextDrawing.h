#pragma once

// How the desktop's windows draw a text in a desktop font, so that what they draw is what the
// font measures (Font::width: unhinted design advances, no kerning) and every window puts a
// line's baseline at the same place in its box. The ghost-text panel and the world's fields
// both draw this way: a ghost text continues the field's line in the same face, on the same
// baseline.

#include "Platform/Desktop/Font.h"

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtGui/QFont>
#include <QtGui/QGlyphRun>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QRawFont>

#include <algorithm>
#include <cmath>

namespace corvaline::desktop {

inline QFont drawingFont(const Font& font, const QPaintDevice& device) {
    QFont qfont(QString::fromStdString(font.family()));
    qfont.setStyleStrategy(QFont::NoFontMerging);
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setKerning(false);
    qfont.setWeight(font.isBold() ? QFont::Bold : QFont::Normal);
    qfont.setItalic(font.isItalic());
    // One point of the desktop is one pixel of the window.
    qfont.setPointSizeF(font.pointSize() * 72.0 / std::max(1, device.logicalDpiY()));
    return qfont;
}

// Draws one line of text with its baseline starting at `origin`, each glyph where the font's
// design advances put it (the toolkit's own text drawing rounds advances, and a line of forty
// characters comes out a few points wider than it measures).
// The face at the font's size, made once per thread and kept with the thread's faces (Font.cpp):
// making one costs more than drawing a line with it.
const QRawFont& drawingRawFont(const Font& font);

inline void drawTextLine(QPainter& painter, const Font& font, QPointF origin, const QString& text) {
    if (text.isEmpty()) return;
    const QRawFont& raw = drawingRawFont(font);
    if (!raw.isValid()) return;
    const auto glyphs = raw.glyphIndexesForString(text);
    const auto advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    double x = 0;
    for (const auto& advance : advances) {
        positions.append(QPointF(x, 0));
        x += advance.x();
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(origin, run);
}

// The baseline of a line of `font` in a box `boxHeight` tall whose top is at `top`: the font's
// line (ascender, descender and leading) centred in the box on a whole point, the baseline one
// ascender below the line's top. A box lower than the line starts the line at its top.
inline double baselineInBox(const Font& font, double top, double boxHeight) {
    const double textHeight = std::min(std::max(boxHeight, 1.0), std::max(font.defaultLineHeight(), 1.0));
    return top + std::max(std::floor((boxHeight - textHeight) / 2), 0.0) + font.ascender();
}

}  // namespace corvaline::desktop
