#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesPlacementExtractor.h"

#include "Platform/Desktop/Font.h"
#include "SurfaceAdapters/Common/Overlay/AppKitSuggestionFontResolver.h"

namespace corvaline {

namespace {

SurfaceAdapterTextStyle systemFontStyle(std::optional<double> size) {
    if (!size) return {};
    std::optional<std::string> name;
    if (const auto font = desktop::Font::system(*size)) name = font->name();
    return SurfaceAdapterTextStyle{.fontName = name, .fontSize = size};
}

}  // namespace

SurfaceAdapterTextStyle MessagesPlacementExtractor::resolvedTextStyle(
    const std::optional<SurfaceAdapterTextStyle>& style, double observedLineHeight) {
    if (!style) {
        return systemFontStyle(AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(std::nullopt,
                                                                                              observedLineHeight));
    }
    auto size = style->fontSize;
    if (!size) size = AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(style->fontName, observedLineHeight);
    if (style->fontName) return SurfaceAdapterTextStyle{.fontName = style->fontName, .fontSize = size};
    return systemFontStyle(size);
}

}  // namespace corvaline
