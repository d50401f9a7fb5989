#include "SurfaceAdapters/Placement/SurfaceAdapterVisualTextStyleResolver.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"

#include <cmath>
#include <utility>

namespace corvaline {

namespace {

using Resolver = SurfaceAdapterVisualTextStyleResolver;

bool positiveFinite(double value) { return std::isfinite(value) && value > 0; }

struct VisibleTextSample {
    std::string text;
    ax::Rect frame;
    int score = 0;
};

bool isFinitePositive(const ax::Rect& rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
           std::isfinite(rect.size.height) && rect.size.width > 0 && rect.size.height > 0;
}

std::string visibleText(const AXUIElement& element, const Resolver::Reader& reader, float timeout) {
    for (const auto attribute : {"AXValue", "AXTitle", "AXDescription"}) {
        if (auto value = reader.stringAttribute(attribute, element, timeout)) return std::move(*value);
    }
    return {};
}

std::optional<VisibleTextSample> staticTextSample(const AXUIElement& element, std::string_view currentLine,
                                                  const ax::Rect& lineRect, const Resolver::Reader& reader,
                                                  float timeout) {
    if (reader.stringAttribute("AXRole", element, timeout) != std::optional<std::string>("AXStaticText")) {
        return std::nullopt;
    }
    const auto frame = reader.frame(element, timeout);
    if (!frame || !isFinitePositive(*frame) || !Resolver::isUsableSingleLineSample(*frame, lineRect)) {
        return std::nullopt;
    }
    auto text = visibleText(element, reader, timeout);
    if (text.empty()) return std::nullopt;
    const auto score = Resolver::visibleTextMatchScore(text, currentLine);
    if (!score) return std::nullopt;
    return VisibleTextSample{.text = std::move(text), .frame = *frame, .score = *score};
}

std::optional<VisibleTextSample> bestVisibleTextSample(const AXUIElement& element, std::string_view currentLine,
                                                       const ax::Rect& lineRect, const Resolver::Reader& reader,
                                                       float timeout, int64_t maxDepth, int64_t childrenLimit,
                                                       int64_t depth) {
    if (depth > maxDepth) return std::nullopt;
    auto best = staticTextSample(element, currentLine, lineRect, reader, timeout);
    const auto children = reader.children(element, timeout);
    if (!children) return best;
    int64_t visited = 0;
    for (const auto& child : *children) {
        if (visited++ >= childrenLimit) break;
        auto candidate =
            bestVisibleTextSample(child, currentLine, lineRect, reader, timeout, maxDepth, childrenLimit, depth + 1);
        if (!candidate) continue;
        if (!best || candidate->score > best->score ||
            (candidate->score == best->score &&
             text::graphemeCount(candidate->text) > text::graphemeCount(best->text))) {
            best = std::move(candidate);
        }
    }
    return best;
}

}  // namespace

SurfaceAdapterTextStyle SurfaceAdapterVisualTextStyleResolver::visualTextStyle(
    const SurfaceAdapterTextStyle& base, std::string_view currentLine, const AXUIElement& element,
    const ax::Rect& lineRect, const Reader& reader, float timeout, int64_t maxDepth, int64_t childrenLimit,
    SurfaceAdapterVisibleTextSampleOverridePolicy) {
    std::optional<double> sampleSize;
    if (!currentLine.empty()) {
        if (const auto sample =
                bestVisibleTextSample(element, currentLine, lineRect, reader, timeout, maxDepth, childrenLimit, 0)) {
            sampleSize = fontSizeMatching(sample->text, sample->frame.size.width, base);
        }
    }
    return chooseStyle(base, sampleSize, lineRect.size.height);
}

std::optional<double> SurfaceAdapterVisualTextStyleResolver::defaultLineHeight(
    const std::optional<std::string>& fontName, double pointSize) {
    const auto font = AppKitSuggestionFontResolver::font(fontName, pointSize);
    if (!font) return std::nullopt;
    return font->defaultLineHeight();
}

std::optional<double> SurfaceAdapterVisualTextStyleResolver::measuredWidth(std::string_view text,
                                                                           const std::optional<std::string>& fontName,
                                                                           double pointSize) {
    const auto font = AppKitSuggestionFontResolver::font(fontName, pointSize);
    if (!font) return std::nullopt;
    return font->width(text);
}

bool SurfaceAdapterVisualTextStyleResolver::isPlausibleFontSize(double size, const std::optional<std::string>& fontName,
                                                                std::optional<double> lineHeight) {
    if (!std::isfinite(size) || size < 8 || size > 36) return false;
    if (lineHeight && positiveFinite(*lineHeight)) {
        const auto height = defaultLineHeight(fontName, size);
        if (height && positiveFinite(*height)) {
            const double ratio = *height / *lineHeight;
            return ratio >= 0.5 && ratio <= 1.25;
        }
    }
    return true;
}

std::optional<double> SurfaceAdapterVisualTextStyleResolver::fontSizeMatching(std::string_view text,
                                                                              double targetWidth,
                                                                              const SurfaceAdapterTextStyle& base) {
    if (text.empty() || !positiveFinite(targetWidth)) return std::nullopt;
    const auto initial = measuredWidth(text, base.fontName, targetWidth);
    if (!initial || !positiveFinite(*initial)) return std::nullopt;
    if (targetWidth > *initial) return targetWidth;
    double low = 0;
    double high = targetWidth;
    for (int step = 0; step < 12; ++step) {
        const double mid = (low + high) / 2;
        const auto width = measuredWidth(text, base.fontName, mid);
        if (!width || !positiveFinite(*width)) return std::nullopt;
        if (*width < targetWidth) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return (low + high) / 2;
}

std::optional<double> SurfaceAdapterVisualTextStyleResolver::lineHeightFallbackFontSize(
    std::optional<double> fitted, const SurfaceAdapterTextStyle& base, double lineHeight) {
    if (!fitted || !base.fontSize || !positiveFinite(*base.fontSize) || !std::isfinite(*fitted)) return std::nullopt;
    const double baseSize = *base.fontSize;
    if (!(*fitted > baseSize + 1.5)) return std::nullopt;
    const auto height = defaultLineHeight(base.fontName, baseSize);
    if (!height || !positiveFinite(*height) || !(lineHeight >= 1.08 * *height)) return std::nullopt;
    const double candidate = 0.95 * *fitted;
    if (!std::isfinite(candidate) || !(candidate > baseSize + 1.5)) return std::nullopt;
    if (!isPlausibleFontSize(candidate, base.fontName, lineHeight)) return std::nullopt;
    return candidate;
}

std::optional<double> SurfaceAdapterVisualTextStyleResolver::standaloneLineHeightFallbackFontSize(
    std::optional<double> fitted, const std::optional<std::string>& fontName, double lineHeight) {
    if (!fitted || !positiveFinite(*fitted)) return std::nullopt;
    const double candidate = 0.95 * *fitted;
    if (candidate < 8 || candidate > 36) return std::nullopt;
    if (!positiveFinite(lineHeight)) return std::nullopt;
    const auto height = defaultLineHeight(fontName, candidate);
    if (!height || !positiveFinite(*height)) return std::nullopt;
    const double ratio = *height / lineHeight;
    if (ratio < 0.5 || ratio > 1.25) return std::nullopt;
    return candidate;
}

SurfaceAdapterTextStyle SurfaceAdapterVisualTextStyleResolver::chooseStyle(const SurfaceAdapterTextStyle& base,
                                                                           std::optional<double> sampleSize,
                                                                           double lineHeight) {
    const auto fitted = AppKitSuggestionFontResolver::pointSizeFittingDefaultLineHeight(base.fontName, lineHeight);
    std::optional<double> size;
    if (base.fontSize && isPlausibleFontSize(*base.fontSize, base.fontName, lineHeight)) {
        size = base.fontSize;
    } else if (sampleSize && isPlausibleFontSize(*sampleSize, base.fontName, lineHeight)) {
        size = sampleSize;
    } else {
        size = lineHeightFallbackFontSize(fitted, base, lineHeight);
        if (!size) size = standaloneLineHeightFallbackFontSize(fitted, base.fontName, lineHeight);
    }
    return SurfaceAdapterTextStyle{.fontName = base.fontName, .fontSize = size};
}

std::optional<SurfaceAdapterTextStyle> SurfaceAdapterVisualTextStyleResolver::resolvedTextStyle(
    const std::optional<SurfaceAdapterTextStyle>& style) {
    if (!style || style->fontName || !style->fontSize) return style;
    auto resolved = *style;
    if (const auto system = desktop::Font::system(*style->fontSize)) resolved.fontName = system->name();
    return resolved;
}

std::optional<int> SurfaceAdapterVisualTextStyleResolver::visibleTextMatchScore(std::string_view text,
                                                                                std::string_view currentLine) {
    if (text == currentLine) return 4;
    if (currentLine.ends_with(text)) return 3;
    if (text.ends_with(currentLine)) return 2;
    if (currentLine.find(text) != std::string_view::npos) return 1;
    return std::nullopt;
}

bool SurfaceAdapterVisualTextStyleResolver::isUsableSingleLineSample(const ax::Rect& frame, const ax::Rect& lineRect) {
    const double lineHeight = lineRect.size.height;
    if (!std::isfinite(lineRect.origin.x) || !std::isfinite(lineRect.origin.y) || !std::isfinite(lineRect.size.width) ||
        !std::isfinite(lineHeight) || lineRect.size.width < 0 || !(lineHeight > 0)) {
        return false;
    }
    const double sampleTop = frame.origin.y;
    const double sampleBottom = frame.origin.y + frame.size.height;
    const double lineTop = lineRect.origin.y;
    const double lineBottom = lineRect.origin.y + lineHeight;
    return frame.size.height <= 2 * lineHeight && sampleTop <= lineBottom + lineHeight &&
           sampleBottom >= lineTop - lineHeight;
}

}  // namespace corvaline
