#include "Apps/GoogleDocs/Safari/GoogleDocsSafariFontSizeCalibrator.h"

#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsTextMetrics.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

namespace {

using Metrics = GoogleDocsTextMetrics;
using Calibrator = GoogleDocsSafariFontSizeCalibrator;

bool sameName(std::string_view first, std::string_view second) { return text::canonicallyEquivalent(first, second); }

bool sameLineHeight(double first, double second) {
    return Metrics::areEqualWithinULPs(first, second, Calibrator::lineHeightToleranceULPs);
}

bool hasNewline(std::string_view value) {
    const auto characters = text::graphemes(value);
    return std::any_of(characters.begin(), characters.end(),
                       [](std::string_view character) { return text::isNewlineCharacter(character); });
}

// The surface identifiers compare as strings.
std::string cacheKey(std::string_view surfaceID) { return text::nfc(surfaceID); }

}  // namespace

bool GoogleDocsSafariFontSizeProof::operator==(const GoogleDocsSafariFontSizeProof& other) const {
    return sameName(text, other.text) && caretDeltaX == other.caretDeltaX && sameName(fontName, other.fontName) &&
           lineHeight == other.lineHeight && fontSize == other.fontSize && sampleWidth == other.sampleWidth &&
           stored == other.stored;
}

GoogleDocsSafariFontSizeProofOutcome GoogleDocsSafariFontSizeProofOutcome::proven(GoogleDocsSafariFontSizeProof proof) {
    return {.proof = std::move(proof), .ignoredReason = std::nullopt};
}

GoogleDocsSafariFontSizeProofOutcome GoogleDocsSafariFontSizeProofOutcome::ignored(std::string reason) {
    return {.proof = std::nullopt, .ignoredReason = std::move(reason)};
}

bool GoogleDocsSafariFontSizeProofOutcome::operator==(const GoogleDocsSafariFontSizeProofOutcome& other) const {
    if (proof != other.proof || ignoredReason.has_value() != other.ignoredReason.has_value()) return false;
    return !ignoredReason || sameName(*ignoredReason, *other.ignoredReason);
}

const Calibrator::CachedFontSize* Calibrator::cachedFontSize(std::string_view surfaceID) const {
    const auto found = cachedFontSizes.find(cacheKey(surfaceID));
    return found == cachedFontSizes.end() ? nullptr : &found->second;
}

GoogleDocsPlacementExtraction Calibrator::resolve(const GoogleDocsPlacementExtraction& extraction,
                                                  std::string_view surfaceID,
                                                  std::optional<double> toolbarFontSize) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    const auto& placement = extraction.placement;
    if (const auto* cached = cachedFontSize(surfaceID)) {
        if (placement.fontName && sameName(*placement.fontName, cached->fontName) && placement.lineHeight &&
            Metrics::isPositiveFinite(*placement.lineHeight) && sameLineHeight(*placement.lineHeight, cached->lineHeight)) {
            auto result = extraction;
            result.placement.fontSize = cached->fontSize;
            result.fontSizeSource = GoogleDocsPlacementFontSizeSource::pasteProofCache;
            return result;
        }
    }
    if (extraction.fontSizeSource == GoogleDocsPlacementFontSizeSource::widthCalibration && placement.fontSize) {
        return extraction;
    }
    if (const auto provisional = provisionalVisualFontSize(placement, toolbarFontSize)) {
        auto result = extraction;
        result.placement.fontSize = provisional;
        result.fontSizeSource = GoogleDocsPlacementFontSizeSource::provisionalVisualSize;
        return result;
    }
    return extraction;
}

GoogleDocsSafariFontSizeProofOutcome Calibrator::recordPasteProof(std::string_view surfaceID, std::string_view text,
                                                                  const SuggestionPlacement& beforePlacement,
                                                                  const SuggestionPlacement& afterPlacement) {
    CORVALINE_ASSERT_MAIN_THREAD();
    using Outcome = GoogleDocsSafariFontSizeProofOutcome;
    if (text::trimmingWhiteSpaceAndNewlines(text).empty()) return Outcome::ignored("emptyText");
    if (hasNewline(text)) return Outcome::ignored("multilineText");
    const double caretDeltaX = afterPlacement.caretRect.minX() - beforePlacement.caretRect.minX();
    if (!Metrics::isPositiveFinite(caretDeltaX)) return Outcome::ignored("invalidCaretDelta");
    const auto before = verticalRange(beforePlacement);
    const auto after = verticalRange(afterPlacement);
    if (!before || !after || !(std::max(before->first, after->first) < std::min(before->second, after->second))) {
        return Outcome::ignored("differentLine");
    }
    const double caretHeight = beforePlacement.caretRect.height;
    if (!beforePlacement.lineHeight && !Metrics::isPositiveFinite(caretHeight)) return Outcome::ignored("missingLineHeight");
    const double lineHeight = beforePlacement.lineHeight.value_or(caretHeight);
    const auto fontName = beforePlacement.fontName ? beforePlacement.fontName : afterPlacement.fontName;
    if (!fontName) return Outcome::ignored("missingFontName");
    const auto fontSize = fontSizeMatchingWidth(text, caretDeltaX, *fontName, lineHeight);
    if (!fontSize) return Outcome::ignored("widthFitUnavailable");

    const std::string key = cacheKey(surfaceID);
    if (const auto found = cachedFontSizes.find(key); found != cachedFontSizes.end()) {
        const auto& cached = found->second;
        // For an unchanged font and line height the widest paste seen so far wins.
        if (caretDeltaX < cached.sampleWidth && sameName(cached.fontName, *fontName) &&
            Metrics::isPositiveFinite(lineHeight) && sameLineHeight(lineHeight, cached.lineHeight)) {
            return Outcome::proven(GoogleDocsSafariFontSizeProof{
                .text = std::string(text),
                .caretDeltaX = caretDeltaX,
                .fontName = cached.fontName,
                .lineHeight = cached.lineHeight,
                .fontSize = cached.fontSize,
                .sampleWidth = cached.sampleWidth,
                .stored = false,
            });
        }
    }
    cachedFontSizes.insert_or_assign(key, CachedFontSize{.fontName = *fontName,
                                                         .lineHeight = lineHeight,
                                                         .fontSize = *fontSize,
                                                         .sampleWidth = caretDeltaX});
    return Outcome::proven(GoogleDocsSafariFontSizeProof{
        .text = std::string(text),
        .caretDeltaX = caretDeltaX,
        .fontName = *fontName,
        .lineHeight = lineHeight,
        .fontSize = *fontSize,
        .sampleWidth = caretDeltaX,
        .stored = true,
    });
}

double Calibrator::defaultLineHeight(std::string_view fontName, double fontSize) {
    return Metrics::defaultLineHeight(fontName, fontSize);
}

std::optional<double> Calibrator::fontSizeMatchingDefaultLineHeight(std::string_view fontName, double targetLineHeight) {
    return Metrics::sizeReaching(targetLineHeight, targetLineHeight,
                                 [&](double size) { return defaultLineHeight(fontName, size); });
}

std::optional<double> Calibrator::provisionalVisualFontSize(const SuggestionPlacement& placement,
                                                            std::optional<double> toolbarFontSize) {
    if (!placement.fontName) return std::nullopt;
    std::optional<double> referenceHeight = placement.lineHeight;
    if (!referenceHeight && Metrics::isPositiveFinite(placement.caretRect.height)) {
        referenceHeight = placement.caretRect.height;
    }
    if (!referenceHeight || !Metrics::isPositiveFinite(*referenceHeight)) return std::nullopt;
    const auto filling = fontSizeMatchingDefaultLineHeight(*placement.fontName, *referenceHeight);
    if (!filling) return std::nullopt;
    if (!toolbarFontSize || !Metrics::isPositiveFinite(*toolbarFontSize) || !(*toolbarFontSize < *filling)) {
        return filling;
    }
    const double mean = std::sqrt(*toolbarFontSize * *filling);
    if (!Metrics::isPositiveFinite(mean)) return std::nullopt;
    return mean;
}

std::optional<std::pair<double, double>> Calibrator::verticalRange(const SuggestionPlacement& placement) {
    const double minY = placement.caretRect.minY();
    std::optional<double> height = placement.lineHeight;
    if (!height && Metrics::isPositiveFinite(placement.caretRect.height)) height = placement.caretRect.height;
    if (!height || !std::isfinite(minY) || !Metrics::isPositiveFinite(*height)) return std::nullopt;
    const double upper = minY + *height;
    if (!std::isfinite(upper) || !(upper > minY)) return std::nullopt;
    return std::pair{minY, upper};
}

double Calibrator::measuredWidth(std::string_view text, std::string_view fontName, double fontSize) {
    return Metrics::measuredWidth(text, fontName, fontSize);
}

std::optional<double> Calibrator::fontSizeMatchingWidth(std::string_view text, double targetWidth,
                                                        std::string_view fontName, double maximumLineHeight) {
    if (!Metrics::isPositiveFinite(maximumLineHeight)) return std::nullopt;
    const auto size = Metrics::sizeReaching(targetWidth, maximumLineHeight,
                                            [&](double candidate) { return measuredWidth(text, fontName, candidate); });
    if (!size) return std::nullopt;
    // The fit must hold in the named font itself, not in a substitute.
    const auto font = desktop::Font::named(fontName, *size);
    if (!font) return std::nullopt;
    const double height = font->defaultLineHeight();
    if (!Metrics::isPositiveFinite(height) ||
        !Metrics::isAtMostWithinULPs(height, maximumLineHeight, lineHeightToleranceULPs)) {
        return std::nullopt;
    }
    return size;
}

}  // namespace corvaline
