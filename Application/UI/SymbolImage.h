#pragma once

// Symbol names, as the views use them ("checkmark.circle.fill", "arrow.down.circle"), mapped to
// the bundled icons the widgets draw: each symbol is one glyph of the pinned system font, so it
// looks the same on every machine. The one table for every window; a name it does not know
// draws as an empty icon. The status item's symbols, and the pause beside them in its menu, are
// drawn as shapes instead (`outline`), wherever they are shown.

#include <string_view>
#include <vector>

#include "Platform/Desktop/StatusItem.h"

namespace corvaline {

struct SymbolImage {
    SymbolImage() = delete;

    // The glyph (UTF-8) of a symbol name; empty when unknown.
    static std::string_view glyph(std::string_view symbolName);
    // The font family the glyphs are drawn from.
    static constexpr std::string_view fontFamily = "DejaVu Sans";

    // A symbol as black shapes in a square of `outlineSide` points: the status item's mark inside
    // a ring, or a mark alone, its edges on whole points so that it stays crisp at 16 pixels and
    // at twice that, with a clear gap between the ring and the mark and between the mark's parts.
    // Empty for a symbol drawn as its glyph.
    static std::vector<desktop::ImageShape> outline(std::string_view symbolName);
    static constexpr double outlineSide = 16;
};

}  // namespace corvaline
