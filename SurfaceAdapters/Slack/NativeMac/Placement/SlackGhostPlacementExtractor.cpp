#include "SurfaceAdapters/Slack/NativeMac/Placement/SlackGhostPlacementExtractor.h"

#include "Platform/Desktop/Font.h"
#include "SurfaceAdapters/Common/Overlay/AppKitSuggestionFontResolver.h"

namespace corvaline {

SlackGhostPlacementExtractor::ResolvedTextStyle SlackGhostPlacementExtractor::resolvedTextStyle(
    const std::optional<TextStyle>& style, double observedLineHeight) {
    const std::optional<std::string> styleName = style ? style->fontName : std::nullopt;
    const std::optional<double> styleSize = style ? style->fontSize : std::nullopt;

    double size = 0;
    std::string sizeSource;
    if (styleSize) {
        size = *styleSize;
        sizeSource = style->source;
    } else if (const auto fitted =
                   AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(styleName, observedLineHeight)) {
        size = *fitted;
        sizeSource = "observedCaretLineHeight";
    } else {
        size = desktop::Font::systemFontSize();
        sizeSource = "fallback.systemFontSize";
    }

    std::optional<std::string> name = styleName;
    if (!name) {
        if (const auto font = desktop::Font::system(size)) name = font->name();
    }
    return ResolvedTextStyle{
        .fontName = name,
        .fontSize = size,
        .report = SlackTextStyleResolutionReport{.extractionSource = style ? style->source : "fallback.systemFont",
                                                 .rawFontName = styleName,
                                                 .rawFontSize = styleSize,
                                                 .resolvedFontName = name,
                                                 .resolvedFontSize = size,
                                                 .fontNameSource = styleName ? style->source : "fallback.systemFontName",
                                                 .fontSizeSource = sizeSource}};
}

}  // namespace corvaline
