#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsNativePlacementExtractor.h"

#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsTextMetrics.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Core/UnicodeTextWalks.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace corvaline {

namespace {

using Metrics = GoogleDocsTextMetrics;
using Extractor = GoogleDocsNativePlacementExtractor;

bool isFinite(const SuggestionRect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

double maxY(const SuggestionRect& rect) {
    const auto standard = rect.standardized();
    return standard.y + standard.height;
}

// Newline characters trimmed from both ends, whitespace kept.
std::string_view trimmingNewlines(std::string_view text) {
    const auto boundaries = text::graphemeBoundaries(text);
    std::size_t first = 0;
    std::size_t last = boundaries.size() - 1;
    while (first < last && text::isNewlineCharacter(text.substr(boundaries[first], boundaries[first + 1] - boundaries[first]))) {
        ++first;
    }
    while (last > first && text::isNewlineCharacter(text.substr(boundaries[last - 1], boundaries[last] - boundaries[last - 1]))) {
        --last;
    }
    return text.substr(boundaries[first], boundaries[last] - boundaries[first]);
}

bool isBlank(std::string_view text) { return text::trimmingWhiteSpaceAndNewlines(text).empty(); }

double sizeStepTolerance(double size) { return std::max(1.0, 0.15 * size); }

// Below twice the candidate's default line height.
bool fitsTwoLines(double observedLineHeight, const GoogleDocsFontCalibrationCandidate& candidate) {
    return observedLineHeight < 2 * candidate.defaultLineHeight;
}

}  // namespace

std::optional<std::string> Extractor::caretRectRejectionReason(const SuggestionRect& caretRect,
                                                               const SuggestionRect& composeFrame) {
    const double height = caretRect.height;
    if (!isFinite(caretRect) || !(height > 0) || caretRect.width < 0) return "invalidRect";
    if (caretRect.minY() < composeFrame.minY() - height || maxY(caretRect) > maxY(composeFrame) + height) {
        return "outsideVerticalBounds";
    }
    // Only the caret's left edge: a caret drawn across the right edge still belongs to the field.
    if (caretRect.minX() < composeFrame.minX() - height || caretRect.minX() > composeFrame.maxX() + height) {
        return "outsideHorizontalBounds";
    }
    if (caretRect.width > largestCollapsedCaretWidth) return "notCollapsedCaret";
    return std::nullopt;
}

GoogleDocsNativePlacementRejection Extractor::rejectionFor(GoogleDocsNativePlacementRejectionReason reason,
                                                           const SuggestionRect& caretRect) {
    return GoogleDocsNativePlacementRejection{.reason = reason, .caretLineHeight = caretRect.height, .caretRect = caretRect};
}

std::optional<GoogleDocsPlacementExtraction> Extractor::extractionOnCanvas(
    const SuggestionRect& caretRect, const SuggestionRect& composeFrame, const SuggestionRect& canvas,
    GoogleDocsTextRange selectedRange, const std::optional<std::string>& documentText,
    std::optional<GoogleDocsNativePlacementRejection>& rejection, std::string_view source) {
    if (!(caretRect.maxX() < composeFrame.maxX())) {
        rejection = rejectionFor(GoogleDocsNativePlacementRejectionReason::caretOutsideComposeFrame, caretRect);
        return std::nullopt;
    }
    if (!(caretRect.maxX() < canvas.maxX())) {
        rejection = rejectionFor(GoogleDocsNativePlacementRejectionReason::caretOutsideVisibleCanvas, caretRect);
        return std::nullopt;
    }
    const auto fontSize = calibratedFontSize(documentText, selectedRange, caretRect, canvas);
    return GoogleDocsPlacementExtraction{
        .placement =
            SuggestionPlacement{
                .composeFrame = composeFrame,
                .caretRect = caretRect,
                .remainingInlineWidth = canvas.maxX() - caretRect.maxX(),
                .lineHeight = caretRect.height,
                .fontName = std::string(calibrationFontName),
                .fontSize = fontSize,
            },
        .source = std::string(source),
        .fontSizeSource = fontSize ? GoogleDocsPlacementFontSizeSource::widthCalibration
                                   : GoogleDocsPlacementFontSizeSource::unresolved,
    };
}

std::optional<double> Extractor::calibratedFontSize(const std::optional<std::string>& documentText,
                                                    GoogleDocsTextRange selectedRange, const SuggestionRect& caretRect,
                                                    const SuggestionRect& canvas) {
    if (!documentText || selectedRange.length != 0) return std::nullopt;
    const double observedLineHeight = caretRect.height;
    const double targetWidth = caretRect.minX() - canvas.minX();
    const double lineWidth = canvas.maxX() - canvas.minX();
    if (!Metrics::isPositiveFinite(observedLineHeight) || !Metrics::isPositiveFinite(targetWidth) ||
        !Metrics::isPositiveFinite(lineWidth)) {
        return std::nullopt;
    }
    const auto prefix = paragraphPrefixBeforeCaret(*documentText, selectedRange);
    if (!prefix || isBlank(*prefix)) return std::nullopt;

    const auto suffixes = calibrationSuffixes(*prefix, true);
    std::vector<GoogleDocsFontCalibrationCandidate> candidates;
    for (std::size_t index = 0; index < suffixes.suffixes.size(); ++index) {
        const auto& suffix = suffixes.suffixes[index];
        const auto size = fontSizeMatchingWidth(suffix.text, targetWidth, calibrationFontName, observedLineHeight);
        if (!size) continue;
        // The proof is about "Arial" itself: no substitute font here.
        const auto font = desktop::Font::named(calibrationFontName, *size);
        if (!font) continue;
        const double defaultLineHeight = font->defaultLineHeight();
        if (!Metrics::isPositiveFinite(defaultLineHeight)) continue;
        if (!isPlausibleCalibratedFont(defaultLineHeight, observedLineHeight)) continue;
        if (wrappedLineSuffix(*prefix, calibrationFontName, *size, lineWidth) != suffix.text) continue;
        candidates.push_back(GoogleDocsFontCalibrationCandidate{
            .suffixIndex = index,
            .startsAtParagraphStart = suffix.startsAtParagraphStart,
            .fontSize = *size,
            .defaultLineHeight = defaultLineHeight,
            .lineHeightError = std::abs(defaultLineHeight - observedLineHeight),
        });
    }
    return chosenCalibrationFontSize(candidates, suffixes, *prefix, observedLineHeight, lineWidth);
}

std::optional<std::string> Extractor::paragraphPrefixBeforeCaret(std::string_view text, GoogleDocsTextRange selectedRange) {
    if (selectedRange.location < 0) return std::nullopt;
    // Absent past the end of the text; the paragraph is read back from the caret.
    const auto offset = text::utf8OffsetFromUTF16(text, static_cast<std::size_t>(selectedRange.location));
    if (!offset) return std::nullopt;
    const std::string_view before = text.substr(0, *offset);
    std::size_t paragraphStart = before.size();
    text::forEachGraphemeFromEnd(before, [&](std::string_view character) {
        if (text::isNewlineCharacter(character)) return false;
        paragraphStart -= character.size();
        return true;
    });
    return std::string(before.substr(paragraphStart));
}

bool Extractor::appendCalibrationStart(std::size_t start, std::vector<std::size_t>& starts) {
    if (std::find(starts.begin(), starts.end(), start) != starts.end()) return false;
    starts.push_back(start);
    return true;
}

GoogleDocsFontCalibrationSuffixes Extractor::calibrationSuffixes(std::string_view prefix, bool allowsRecentSuffixWindow) {
    const std::string_view trimmed = trimmingNewlines(prefix);
    if (trimmed.empty()) return {};
    const auto boundaries = text::graphemeBoundaries(trimmed);
    const std::size_t characterCount = boundaries.size() - 1;
    const auto character = [&](std::size_t index) {
        return trimmed.substr(boundaries[index], boundaries[index + 1] - boundaries[index]);
    };

    std::vector<std::size_t> starts{0};
    std::size_t currentWordStart = 0;  // a character index
    for (std::size_t index = 0; index < characterCount; ++index) {
        if (!text::isWhiteSpaceCharacter(character(index))) continue;
        currentWordStart = index + 1;
        if (index + 1 != characterCount) appendCalibrationStart(boundaries[index + 1], starts);
    }
    if (characterCount - currentWordStart > maximumCurrentWordLength) return {};
    // Tails that begin inside the current word: the caret's line may start in the middle of a
    // word broken across lines.
    for (std::size_t index = currentWordStart; index < characterCount; ++index) {
        appendCalibrationStart(boundaries[index], starts);
    }

    GoogleDocsFontCalibrationSuffixes result;
    result.isExactWindow = starts.size() == maximumCalibrationStarts;
    if (starts.size() > maximumCalibrationStarts) {
        if (!allowsRecentSuffixWindow) return {};
        starts.erase(starts.begin(), starts.end() - static_cast<std::ptrdiff_t>(maximumCalibrationStarts));
    }
    const std::size_t currentWordOffset = boundaries[currentWordStart];
    for (const std::size_t start : starts) {
        const std::string_view tail = trimmed.substr(start);
        if (isBlank(tail)) continue;
        const bool duplicate = std::any_of(result.suffixes.begin(), result.suffixes.end(),
                                           [&](const GoogleDocsFontCalibrationSuffix& kept) { return kept.text == tail; });
        if (duplicate) continue;
        if (start == currentWordOffset) result.currentTokenStartIndex = result.suffixes.size();
        result.suffixes.push_back(GoogleDocsFontCalibrationSuffix{.text = std::string(tail), .startsAtParagraphStart = start == 0});
    }
    return result;
}

double Extractor::measuredWidth(std::string_view text, std::string_view fontName, double fontSize) {
    return Metrics::measuredWidth(text, fontName, fontSize);
}

std::optional<double> Extractor::fontSizeMatchingWidth(std::string_view text, double targetWidth,
                                                       std::string_view fontName, double lineHeight) {
    return Metrics::sizeReaching(targetWidth, lineHeight,
                                 [&](double size) { return measuredWidth(text, fontName, size); });
}

bool Extractor::isPlausibleCalibratedFont(double defaultLineHeight, double observedLineHeight) {
    if (!Metrics::isPositiveFinite(observedLineHeight)) return false;
    if (!Metrics::isAtMostWithinULPs(defaultLineHeight, observedLineHeight, 8)) return false;
    // The caret spans at most two default lines.
    return observedLineHeight - defaultLineHeight <= std::min(observedLineHeight, defaultLineHeight);
}

std::string Extractor::wrappedLineSuffix(std::string_view text, std::string_view fontName, double fontSize,
                                         double lineWidth) {
    const auto font = Metrics::measuringFont(fontName, fontSize);
    const auto width = [&](std::string_view line) {
        return font ? font->width(line) : std::numeric_limits<double>::infinity();
    };
    std::string line;
    std::size_t pieceStart = 0;
    while (true) {
        const std::size_t space = text.find(' ', pieceStart);
        const std::string_view piece = text.substr(pieceStart, space == std::string_view::npos ? space : space - pieceStart);
        if (line.empty()) {
            line = std::string(piece);
        } else {
            std::string joined = line + ' ' + std::string(piece);
            line = width(joined) <= lineWidth ? std::move(joined) : std::string(piece);
        }
        // A word wider than the line breaks inside itself. A line that fits needs no re-lay:
        // every prefix of it is at most as wide.
        if (width(line) > lineWidth) {
            std::string partial;
            for (const auto character : text::graphemes(line)) {
                std::string extended = partial + std::string(character);
                if (!partial.empty() && width(extended) > lineWidth) {
                    partial = std::string(character);
                } else {
                    partial = std::move(extended);
                }
            }
            line = std::move(partial);
        }
        if (space == std::string_view::npos) break;
        pieceStart = space + 1;
    }
    return line;
}

std::optional<double> Extractor::selectedExactWindowCalibrationFontSize(
    const std::vector<GoogleDocsFontCalibrationCandidate>& candidates, std::optional<std::size_t> currentTokenStartIndex,
    double observedLineHeight) {
    if (candidates.empty()) return std::nullopt;
    const auto& first = candidates.front();
    const auto firstIfPlausible = [&]() -> std::optional<double> {
        if (fitsTwoLines(observedLineHeight, first)) return first.fontSize;
        return std::nullopt;
    };
    if (first.suffixIndex != 0) return firstIfPlausible();
    if (currentTokenStartIndex == std::size_t{0} && fitsTwoLines(observedLineHeight, first)) return first.fontSize;
    const auto later = std::find_if(candidates.begin(), candidates.end(),
                                    [](const GoogleDocsFontCalibrationCandidate& candidate) { return candidate.suffixIndex > 0; });
    if (later != candidates.end() && later->fontSize - first.fontSize <= sizeStepTolerance(first.fontSize) &&
        fitsTwoLines(observedLineHeight, *later)) {
        return later->fontSize;
    }
    return firstIfPlausible();
}

std::optional<double> Extractor::chosenCalibrationFontSize(const std::vector<GoogleDocsFontCalibrationCandidate>& consistent,
                                                           const GoogleDocsFontCalibrationSuffixes& suffixes,
                                                           std::string_view prefix, double observedLineHeight,
                                                           double lineWidth) {
    if (consistent.empty()) return std::nullopt;
    // Once a paragraph wraps, a longer tail can fill the caret's distance at a smaller size and
    // still wrap onto the caret's line (words repeat, and a smaller size fits more of them on
    // each line). Only the line height tells such a tail from the one the page drew, so the
    // choice is among the tails whose size fills the caret's line best.
    const double bestError =
        std::min_element(consistent.begin(), consistent.end(), [](const auto& first, const auto& second) {
            return first.lineHeightError < second.lineHeightError;
        })->lineHeightError;
    std::vector<GoogleDocsFontCalibrationCandidate> candidates;
    std::copy_if(consistent.begin(), consistent.end(), std::back_inserter(candidates), [&](const auto& candidate) {
        return candidate.lineHeightError <= bestError + neighbouringLineHeightErrorTolerance;
    });
    const auto& first = candidates.front();
    if (first.startsAtParagraphStart && measuredWidth(prefix, calibrationFontName, first.fontSize) <= lineWidth) {
        return first.fontSize;
    }
    if (suffixes.isExactWindow) {
        if (const auto size =
                selectedExactWindowCalibrationFontSize(candidates, suffixes.currentTokenStartIndex, observedLineHeight)) {
            return size;
        }
    }
    std::size_t current = 0;
    while (current + 1 < candidates.size()) {
        const auto& here = candidates[current];
        const auto& next = candidates[current + 1];
        const bool sizeStepFits = next.fontSize - here.fontSize <= sizeStepTolerance(here.fontSize);
        const bool errorHolds = next.lineHeightError < here.lineHeightError ||
                                std::abs(next.lineHeightError - here.lineHeightError) <= neighbouringLineHeightErrorTolerance;
        if (!sizeStepFits || !errorHolds) break;
        ++current;
    }
    return candidates[current].fontSize;
}

std::optional<GoogleDocsPlacementExtraction> GoogleDocsNativePlacementExtractor::buildExtraction(
    const SuggestionRect& caretRect, const Candidate& candidate, GoogleDocsTextRange selectedRange,
    const std::optional<std::string>& documentText, std::optional<GoogleDocsNativePlacementRejection>& rejection,
    const AXReading<AXUIElement>& reader, std::string_view source) {
    if (!(caretRect.maxX() < candidate.composeFrame.maxX())) {
        rejection = rejectionFor(GoogleDocsNativePlacementRejectionReason::caretOutsideComposeFrame, caretRect);
        return std::nullopt;
    }
    SuggestionRect canvas = candidate.composeFrame;
    if (candidate.pageContentElement) {
        if (const auto frame = reader.frame(*candidate.pageContentElement, readTimeout);
            frame && isFiniteNonEmpty(*frame)) {
            canvas = suggestionRect(*frame);
        }
    }
    return extractionOnCanvas(caretRect, candidate.composeFrame, canvas, selectedRange, documentText, rejection,
                              source);
}

}  // namespace corvaline
