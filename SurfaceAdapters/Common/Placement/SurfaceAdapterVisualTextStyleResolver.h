#pragma once

// Settles the host's font size when its own font attributes are missing or implausible: by
// measuring visible static text on the caret's line, else from the line height. Pure but for
// the accessibility reads of the sample search.

#include "Accessibility/AXReading.h"
#include "Platform/Accessibility/AXGeometry.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterTextStyle.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// Has no effect on the result; the adapters pass what they would like to prefer.
enum class SurfaceAdapterVisibleTextSampleOverridePolicy { preferBaseFontSize, preferVisibleSample };

class SurfaceAdapterVisualTextStyleResolver final {
public:
    SurfaceAdapterVisualTextStyleResolver() = delete;

    template <class Element>
    static SurfaceAdapterTextStyle visualTextStyle(
        const SurfaceAdapterTextStyle& base, std::string_view currentLine, const Element& element,
        const ax::Rect& lineRect, const AXReading<Element>& reader, float timeout, int64_t maxDepth,
        int64_t childrenLimit,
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

private:
    struct VisibleTextSample {
        std::string text;
        ax::Rect frame;
        int score = 0;
    };

    static bool isFinitePositive(const ax::Rect& rect) {
        return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
               std::isfinite(rect.size.height) && rect.size.width > 0 && rect.size.height > 0;
    }

    template <class Element>
    static std::string visibleText(const Element& element, const AXReading<Element>& reader, float timeout) {
        for (const auto attribute : {"AXValue", "AXTitle", "AXDescription"}) {
            if (auto value = reader.stringAttribute(attribute, element, timeout)) return std::move(*value);
        }
        return {};
    }

    template <class Element>
    static std::optional<VisibleTextSample> staticTextSample(const Element& element, std::string_view currentLine,
                                                             const ax::Rect& lineRect, const AXReading<Element>& reader,
                                                             float timeout) {
        if (reader.stringAttribute("AXRole", element, timeout) != std::optional<std::string>("AXStaticText")) {
            return std::nullopt;
        }
        const auto frame = reader.frame(element, timeout);
        if (!frame || !isFinitePositive(*frame) || !isUsableSingleLineSample(*frame, lineRect)) return std::nullopt;
        auto text = visibleText(element, reader, timeout);
        if (text.empty()) return std::nullopt;
        const auto score = visibleTextMatchScore(text, currentLine);
        if (!score) return std::nullopt;
        return VisibleTextSample{.text = std::move(text), .frame = *frame, .score = *score};
    }

    template <class Element>
    static std::optional<VisibleTextSample> bestVisibleTextSample(const Element& element, std::string_view currentLine,
                                                                  const ax::Rect& lineRect,
                                                                  const AXReading<Element>& reader, float timeout,
                                                                  int64_t maxDepth, int64_t childrenLimit,
                                                                  int64_t depth) {
        if (depth > maxDepth) return std::nullopt;
        auto best = staticTextSample(element, currentLine, lineRect, reader, timeout);
        const auto children = reader.children(element, timeout);
        if (!children) return best;
        int64_t visited = 0;
        for (const auto& child : *children) {
            if (visited++ >= childrenLimit) break;
            auto candidate = bestVisibleTextSample(child, currentLine, lineRect, reader, timeout, maxDepth,
                                                   childrenLimit, depth + 1);
            if (!candidate) continue;
            if (!best || candidate->score > best->score ||
                (candidate->score == best->score &&
                 text::graphemeCount(candidate->text) > text::graphemeCount(best->text))) {
                best = std::move(candidate);
            }
        }
        return best;
    }
};

template <class Element>
SurfaceAdapterTextStyle SurfaceAdapterVisualTextStyleResolver::visualTextStyle(
    const SurfaceAdapterTextStyle& base, std::string_view currentLine, const Element& element, const ax::Rect& lineRect,
    const AXReading<Element>& reader, float timeout, int64_t maxDepth, int64_t childrenLimit,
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

}  // namespace corvaline
