#include "Application/UI/SymbolImage.h"

#include <array>
#include <utility>

namespace corvaline {

namespace {

// Glyphs the pinned font carries; later windows add their symbols here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 47> symbols{{
    {"sparkles", "\u2726"},
    {"accessibility", "\u267F"},
    {"arrow.down.circle", "\u21E9"},
    {"arrow.down.circle.fill", "\u2B07"},
    {"arrow.clockwise", "\u21BB"},
    {"text.cursor", "\u2502"},
    {"checkmark", "\u2713"},
    {"checkmark.seal", "\u2714"},
    {"checkmark.circle.fill", "\u2714"},
    {"circle", "\u25CB"},
    {"lock.shield", "\u2691"},
    {"lock.shield.fill", "\u2691"},
    {"keyboard", "\u2328"},
    {"text.bubble", "\u2709"},
    {"bolt.fill", "\u26A1"},
    {"exclamationmark.triangle.fill", "\u26A0"},
    {"exclamationmark.circle.fill", "\u2762"},
    {"menubar.rectangle", "\u25AD"},
    {"gearshape", "\u2699"},
    {"xmark", "\u2717"},
    {"xmark.circle.fill", "\u2716"},
    {"info.circle", "\u2139"},
    {"arrow.right", "\u2192"},
    {"arrow.left", "\u2190"},
    {"pause.fill", "\u2016"},
    {"exclamationmark", "!"},
    {"arrow.triangle.2.circlepath", "\u27F3"},
    {"chevron.right", "\u203A"},
    {"chevron.left", "\u2039"},
    {"number", "#"},
    {"link", "\u26AD"},
    {"arrow.up.right", "\u2197"},
    {"app.badge.checkmark", "\u2611"},
    {"hand.raised", "\u261D"},
    {"questionmark.bubble", "?"},
    {"exclamationmark.bubble", "\u2762"},
    {"app", "\u25A2"},
    {"paperclip", "\u2295"},
    {"envelope.fill", "\u2709"},
    {"doc.on.doc", "\u2750"},
    {"speedometer", "\u25F7"},
    {"wrench.and.screwdriver", "\u2692"},
    {"exclamationmark.circle", "\u2762"},
    {"pause.circle", "\u2016"},
    {"arrow.right.circle.fill", "\u279C"},
    {"play.fill", "\u25B6"},
    {"power", "\u2299"},
}};

using desktop::ImageShape;

// The ring of every outlined symbol: 1.5 points wide along the square's edge, leaving a disc of
// 12 points across for the mark.
ImageShape ring() {
    return ImageShape{.kind = ImageShape::Kind::ring,
                      .rect = {{0.5, 0.5}, {SymbolImage::outlineSide - 1, SymbolImage::outlineSide - 1}},
                      .lineWidth = 1.5};
}

ImageShape bar(double x, double y, double width, double height) {
    return ImageShape{.kind = ImageShape::Kind::roundedRect, .rect = {{x, y}, {width, height}}, .cornerRadius = 1};
}

}  // namespace

std::vector<desktop::ImageShape> SymbolImage::outline(std::string_view symbolName) {
    // Two bars 2 points wide and 8 high, 2 apart: at least a pixel of background between them
    // and between each bar and the ring at 16 pixels.
    if (symbolName == "pause.circle") return {ring(), bar(5, 4, 2, 8), bar(9, 4, 2, 8)};
    // The bars alone, filled and as large as the square allows with room to stand on a disc or a
    // button: 3 points wide and 12 high, 2 apart.
    if (symbolName == "pause.fill") return {bar(4, 2, 3, 12), bar(9, 2, 3, 12)};
    // A stem of 5 points, a gap of 1 and a dot of 2, centred.
    if (symbolName == "exclamationmark.circle") {
        return {ring(), bar(7, 4, 2, 5), ImageShape{.kind = ImageShape::Kind::oval, .rect = {{7, 10}, {2, 2}}}};
    }
    return {};
}

std::string_view SymbolImage::glyph(std::string_view symbolName) {
    for (const auto& [name, glyph] : symbols) {
        if (name == symbolName) return glyph;
    }
    return {};
}

}  // namespace corvaline
