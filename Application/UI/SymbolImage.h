#pragma once

// Symbol names, as the views use them ("checkmark.circle.fill", "arrow.down.circle"), mapped to
// the bundled icons the widgets draw: each symbol is one glyph of the pinned system font, so it
// looks the same on every machine. The one table for every window; a name it does not know
// draws as an empty icon.

#include <string_view>

namespace corvaline {

struct SymbolImage {
    SymbolImage() = delete;

    // The glyph (UTF-8) of a symbol name; empty when unknown.
    static std::string_view glyph(std::string_view symbolName);
    // Whether the symbol is its glyph inside a circle's outline, drawn around it (the font has no
    // circled glyph for it).
    static bool isCircled(std::string_view symbolName);
    // The font family the glyphs are drawn from.
    static constexpr std::string_view fontFamily = "DejaVu Sans";
};

}  // namespace corvaline
