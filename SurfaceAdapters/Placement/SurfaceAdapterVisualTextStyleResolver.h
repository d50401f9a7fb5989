#pragma once

// Settles the host's font size when its own font attributes are missing or implausible: by
// measuring visible static text on the caret's line, else from the line height. Pure but for
// the accessibility reads of the sample search.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Accessibility/AXGeometry.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterTextStyle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// Has no effect on the result; the adapters pass what they would like to prefer.
enum class SurfaceAdapterVisibleTextSampleOverridePolicy { preferBaseFontSize,
                                                           preferVisibleSample };

class SurfaceAdapterVisualTextStyleResolver final {
public:
    SurfaceAdapterVisualTextStyleResolver() = delete;

    using Reader = AXReading<AXUIElement>;

    // `chooseStyle` with the size measured from the static text that best matches the current
    // line, searched at most `maxDepth` levels below the element among the first `childrenLimit`
    // children of each node.
    static SurfaceAdapterTextStyle visualTextStyle(
        const SurfaceAdapterTextStyle& base, std::string_view currentLine, const AXUIElement& element,
        const ax::Rect& lineRect, const Reader& reader, float timeout, int64_t maxDepth, int64_t childrenLimit,
        SurfaceAdapterVisibleTextSampleOverridePolicy sampleOverridePolicy =
            SurfaceAdapterVisibleTextSampleOverridePolicy::preferBaseFontSize);

    static std::optional<SurfaceAdapterTextStyle> resolvedTextStyle(const std::optional<SurfaceAdapterTextStyle>& style);

    // Font functions (the font named N at size S, else the system font at S).
    static std::optional<double> defaultLineHeight(const std::optional<std::string>& fontName, double pointSize);
    static std::optional<double> measuredWidth(std::string_view text, const std::optional<std::string>& fontName,
                                               double pointSize);
    static bool isPlausibleFontSize(double size, const std::optional<std::string>& fontName,
                                    std::optional<double> lineHeight);
    static std::optional<double> fontSizeMatching(std::string_view text, double targetWidth,
                                                  const SurfaceAdapterTextStyle& base);
    static std::optional<double> lineHeightFallbackFontSize(std::optional<double> fitted,
                                                            const SurfaceAdapterTextStyle& base, double lineHeight);
    static std::optional<double> standaloneLineHeightFallbackFontSize(std::optional<double> fitted,
                                                                      const std::optional<std::string>& fontName,
                                                                      double lineHeight);

    // The choice among the candidate sizes once the visible sample's size is known.
    static SurfaceAdapterTextStyle chooseStyle(const SurfaceAdapterTextStyle& base, std::optional<double> sampleSize,
                                               double lineHeight);

    static std::optional<int> visibleTextMatchScore(std::string_view text, std::string_view currentLine);
    static bool isUsableSingleLineSample(const ax::Rect& frame, const ax::Rect& lineRect);
};

}  // namespace corvaline
