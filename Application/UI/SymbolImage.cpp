#include "Application/UI/SymbolImage.h"

#include <algorithm>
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

// Symbols drawn as their glyph inside a circle.
constexpr std::array<std::string_view, 1> circled{"pause.circle"};

}  // namespace

bool SymbolImage::isCircled(std::string_view symbolName) {
    return std::find(circled.begin(), circled.end(), symbolName) != circled.end();
}

std::string_view SymbolImage::glyph(std::string_view symbolName) {
    for (const auto& [name, glyph] : symbols) {
        if (name == symbolName) return glyph;
    }
    return {};
}

}  // namespace corvaline
