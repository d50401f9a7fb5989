#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementExtractor.h"

#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeParagraphColumnProofReader.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalParagraphPlacementReader.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsNativePlacementExtractor.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/Typesetter.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace corvaline {

using Extractor = GoogleDocsChromePlacementExtractor;

namespace {

// Tried in this order.
constexpr std::array<GoogleDocsChromePhysicalPlacementProfile, 2> physicalPlacementProfiles{{
    {.diagnosticName = "fullPage816", .pageWidth = 816, .textColumnInset = 96, .minimumLineWidthForColumnProof = 0},
    {.diagnosticName = "clippedPage801",
     .pageWidth = 801,
     .textColumnInset = 99.2109375,
     .minimumLineWidthForColumnProof = 250},
}};

bool isNear(double value, double target) { return std::abs(value - target) <= Extractor::styleTolerance; }

bool isPlain(const GoogleDocsChromeToolbarTextStyle& style) {
    return !style.isBold && !style.isItalic && !style.isUnderlined;
}

// The text after the last paragraph break of `prefix`: U+000A to U+000D, U+0085, U+2028 or
// U+2029, CR LF being one. Each is a character of its own, so searching the encodings from the
// end finds the same break as walking the characters, without segmenting the whole document.
std::string_view caretParagraph(std::string_view prefix) {
    std::size_t start = 0;
    if (const auto found = prefix.find_last_of("\n\v\f\r"); found != std::string_view::npos) start = found + 1;
    for (const std::string_view encoded : {"\u0085", "\u2028", "\u2029"}) {
        const auto found = prefix.rfind(encoded);
        if (found != std::string_view::npos) start = std::max(start, found + encoded.size());
    }
    return prefix.substr(start);
}

}  // namespace

std::optional<GoogleDocsChromePhysicalPlacementProfile> Extractor::physicalPlacementProfile(double pageWidth) {
    for (const auto& profile : physicalPlacementProfiles) {
        if (std::abs(profile.pageWidth - pageWidth) <= pageWidthTolerance) return profile;
    }
    return std::nullopt;
}

std::optional<GoogleDocsCurrentVisualLineMetrics> Extractor::currentVisualLineMetrics(std::string_view documentText,
                                                                                      GoogleDocsTextRange selectedRange,
                                                                                      double inlineWidth,
                                                                                      std::string_view fontName,
                                                                                      double fontSize) {
    if (selectedRange.length != 0 || selectedRange.location < 0) return std::nullopt;
    if (static_cast<std::size_t>(selectedRange.location) > text::utf16Length(documentText)) return std::nullopt;
    if (!std::isfinite(inlineWidth) || !(inlineWidth > 0)) return std::nullopt;
    const auto font = desktop::Font::named(fontName, fontSize);
    if (!font) return std::nullopt;
    // A location inside one scalar's encoding has no prefix.
    const auto prefixEnd = text::utf8OffsetFromUTF16(documentText, static_cast<std::size_t>(selectedRange.location));
    if (!prefixEnd) return std::nullopt;
    const std::string_view paragraph = caretParagraph(documentText.substr(0, *prefixEnd));
    if (paragraph.empty()) return GoogleDocsCurrentVisualLineMetrics{};

    const auto typesetter = desktop::Typesetter::make(paragraph, *font);
    if (!typesetter) return std::nullopt;
    const int64_t length = typesetter->utf16Length();
    int64_t lineStart = 0;
    while (true) {
        const int64_t count = typesetter->suggestLineBreak(lineStart, inlineWidth);
        if (count <= 0) return std::nullopt;
        if (lineStart + count >= length) break;
        lineStart += count;
    }
    const auto width = typesetter->typographicWidth(lineStart, length - lineStart);
    if (!width || !std::isfinite(*width) || *width < 0) return std::nullopt;
    return GoogleDocsCurrentVisualLineMetrics{
        .currentLineWidth = *width,
        .currentLineUTF16Length = length - lineStart,
        .paragraphCaretUTF16Location = length,
    };
}

bool Extractor::takesTerminalMetricAlias(const GoogleDocsChromeToolbarTextStyle& style) {
    return text::lowercased(style.fontName) == text::lowercased(terminalMetricAliasHostFontName) &&
           isNear(style.documentPointSize, terminalMetricAliasPointSize) && isNear(style.docsZoomScale, 1) &&
           isPlain(style);
}

bool Extractor::isSupportedProfile(const GoogleDocsChromeToolbarTextStyle& style) {
    return style.fontName == supportedFontName && isNear(style.documentPointSize, supportedPointSize) &&
           isNear(style.docsZoomScale, 1);
}

double Extractor::terminalMetricAliasRendererFontSize(const GoogleDocsChromeToolbarTextStyle& style) {
    return style.documentPointSize * GoogleDocsChromeToolbarTextStyle::pointsPerDocumentPoint * style.docsZoomScale;
}

std::optional<SuggestionRect> Extractor::acceptedCaret(const std::optional<ax::Rect>& frame,
                                                       const SuggestionRect& composeFrame) {
    if (!frame) return std::nullopt;
    SuggestionRect caret = suggestionRect(*frame);
    if (caretRectRejectionReason(caret, composeFrame)) return std::nullopt;
    caret.width = 0;
    return caret;
}

GoogleDocsPlacementExtraction Extractor::extraction(const SuggestionRect& composeFrame, const SuggestionRect& caretRect,
                                                    double remainingInlineWidth, std::string fontName, double fontSize,
                                                    std::string source, GoogleDocsPlacementFontSizeSource fontSizeSource) {
    return GoogleDocsPlacementExtraction{
        .placement =
            SuggestionPlacement{
                .composeFrame = composeFrame,
                .caretRect = caretRect,
                .remainingInlineWidth = remainingInlineWidth,
                .lineHeight = caretRect.height,
                .fontName = std::move(fontName),
                .fontSize = fontSize,
            },
        .source = std::move(source),
        .fontSizeSource = fontSizeSource,
    };
}

std::optional<GoogleDocsPlacementExtraction> GoogleDocsChromePlacementExtractor::extract(
    const Candidate& candidate, GoogleDocsTextRange selectedRange, const std::optional<std::string>& documentText,
    const std::optional<GoogleDocsTextRange>& documentSelectedRange,
    const std::optional<GoogleDocsChromeToolbarTextStyle>& toolbarTextStyle,
    const std::optional<std::string>& authorizedTerminalMarkerIdentifier,
    std::optional<GoogleDocsChromePlacementRejection>& rejection, const AXReading<AXUIElement>& reader) {
    rejection = std::nullopt;
    if (selectedRange.length != 0 || selectedRange.location < 0) {
        rejection = GoogleDocsChromePlacementRejection{.reason = GoogleDocsChromePlacementRejectionReason::invalidSelection};
        return std::nullopt;
    }
    const GoogleDocsTextRange caretRange = documentSelectedRange.value_or(selectedRange);
    if (candidate.caretElement) {
        if (const auto caret = caretElementRect(candidate, reader)) {
            return buildExtraction(
                *caret, candidate, caretRange, documentText, toolbarTextStyle,
                authorizedTerminalMarkerIdentifier, rejection, reader,
                [&] { return caretElementRect(candidate, reader); }, caretElementSource);
        }
    }
    if (const auto caret = selectedTextMarkerRect(candidate, reader)) {
        return buildExtraction(
            *caret, candidate, caretRange, documentText, toolbarTextStyle,
            authorizedTerminalMarkerIdentifier, rejection, reader,
            [&] { return selectedTextMarkerRect(candidate, reader); },
            selectedTextMarkerRangeSource);
    }
    rejection = GoogleDocsChromePlacementRejection{.reason = GoogleDocsChromePlacementRejectionReason::missingCaretGeometry};
    return std::nullopt;
}

std::optional<SuggestionRect> GoogleDocsChromePlacementExtractor::caretElementRect(
    const Candidate& candidate, const AXReading<AXUIElement>& reader) {
    if (!candidate.caretElement) return std::nullopt;
    return acceptedCaret(reader.frame(*candidate.caretElement, readTimeout), candidate.composeFrame);
}

std::optional<SuggestionRect> GoogleDocsChromePlacementExtractor::selectedTextMarkerRect(
    const Candidate& candidate, const AXReading<AXUIElement>& reader) {
    return acceptedCaret(reader.selectedTextMarkerRangeBounds(candidate.element, readTimeout), candidate.composeFrame);
}

std::optional<GoogleDocsPlacementExtraction> GoogleDocsChromePlacementExtractor::buildExtraction(
    const SuggestionRect& caretRect, const Candidate& candidate, GoogleDocsTextRange selectedRange,
    const std::optional<std::string>& documentText,
    const std::optional<GoogleDocsChromeToolbarTextStyle>& toolbarTextStyle,
    const std::optional<std::string>& authorizedTerminalMarkerIdentifier,
    std::optional<GoogleDocsChromePlacementRejection>& rejection, const AXReading<AXUIElement>& reader,
    const RectRead& rereadCaretRect, std::string_view source) {
    using Reason = GoogleDocsChromePlacementRejectionReason;
    GoogleDocsChromePlacementRejection seen{.reason = Reason::invalidSelection};
    const auto reject = [&](Reason reason) -> std::optional<GoogleDocsPlacementExtraction> {
        seen.reason = reason;
        rejection = std::move(seen);
        return std::nullopt;
    };
    const double caretHeight = caretRect.height;
    seen.caretLineHeight = caretHeight;
    seen.caretRect = caretRect;

    if (!(caretRect.maxX() < candidate.composeFrame.maxX())) return reject(Reason::caretOutsideComposeFrame);
    const auto readPageFrame = [&]() -> std::optional<SuggestionRect> {
        if (!candidate.pageContentElement) return std::nullopt;
        const auto frame = reader.frame(*candidate.pageContentElement, readTimeout);
        if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
        return suggestionRect(*frame);
    };
    const auto pageFrame = readPageFrame();
    if (!toolbarTextStyle) return reject(Reason::toolbarStyleUnavailable);
    const auto& style = *toolbarTextStyle;

    if (takesTerminalMetricAlias(style)) {
        if (!authorizedTerminalMarkerIdentifier) return reject(Reason::terminalParagraphMetricAliasUnauthorized);
        const double rendererFontSize = terminalMetricAliasRendererFontSize(style);
        if (!pageFrame || !(std::isfinite(rendererFontSize) && rendererFontSize > 0)) {
            return reject(Reason::missingPageContentFrame);
        }
        const auto read = GoogleDocsChromeTerminalParagraphPlacementReader::read(
            candidate.element, caretRect, *pageFrame, *authorizedTerminalMarkerIdentifier,
            terminalMetricAliasRendererFontName, rendererFontSize, rereadCaretRect, readPageFrame, reader);
        if (const auto* rejected = read.as<GoogleDocsChromeTerminalParagraphPlacementRead::Rejected>()) {
            seen.pageFrame = pageFrame;
            seen.physicalProfile = std::string(terminalMetricAliasProfileName);
            seen.terminalParagraphProofRejection = rejected->rejection;
            return reject(Reason::terminalParagraphPlacementProofRejected);
        }
        const auto& proof = read.as<GoogleDocsChromeTerminalParagraphPlacementRead::Proven>()->proof;
        return extraction(candidate.composeFrame, caretRect, proof.remainingInlineWidth, proof.rendererFontName,
                          proof.rendererFontSize, std::string(source) + std::string(terminalMetricAliasSourceSuffix),
                          GoogleDocsPlacementFontSizeSource::hostTerminalParagraphMetric);
    }

    const auto visualFontSize = style.visualFontSize(caretHeight);
    if (!visualFontSize) return reject(Reason::toolbarStyleDoesNotMatchCaretMetrics);
    if (!isSupportedProfile(style)) return reject(Reason::unsupportedChromePlacementProfile);
    if (style.isBold || style.isItalic || style.isUnderlined) return reject(Reason::unsupportedChromeInlineStyle);
    if (!pageFrame) return reject(Reason::missingPageContentFrame);

    const auto hiddenFrame = reader.frame(candidate.element, readTimeout);
    if (!hiddenFrame) return reject(Reason::missingHiddenDocumentFrame);
    const double hiddenInlineWidth = hiddenFrame->size.width;
    seen.hiddenInlineWidth = hiddenInlineWidth;
    if (!std::isfinite(hiddenInlineWidth) || !(hiddenInlineWidth > caretRect.width) ||
        !(hiddenInlineWidth < pageFrame->width)) {
        return reject(Reason::invalidHiddenDocumentInlineWidth);
    }
    if (!(std::abs(hiddenInlineWidth - provenHiddenInlineWidth) <= hiddenInlineWidthTolerance)) {
        return reject(Reason::unprovenChromePhysicalScale);
    }
    seen.pageFrame = pageFrame;
    const auto profile = physicalPlacementProfile(pageFrame->width);
    if (!profile) return reject(Reason::unsupportedChromePageGeometry);
    seen.physicalProfile = std::string(profile->diagnosticName);

    if (!documentText) return reject(Reason::missingNormalizedDocumentPrefix);
    const auto line = currentVisualLineMetrics(*documentText, selectedRange, hiddenInlineWidth, style.fontName,
                                               *visualFontSize);
    if (!line) return reject(Reason::currentLineReflowFailed);

    const double inferredLineLeft = caretRect.minX() - line->currentLineWidth;
    const double standardLineLeft = pageFrame->minX() + profile->textColumnInset;
    const double lineLeftError = std::abs(inferredLineLeft - standardLineLeft);
    seen.currentLineWidth = line->currentLineWidth;
    seen.inferredLineLeft = inferredLineLeft;
    seen.standardLineLeft = standardLineLeft;
    seen.lineLeftError = lineLeftError;
    if (line->currentLineWidth < profile->minimumLineWidthForColumnProof) {
        return reject(Reason::insufficientLineWidthForColumnProof);
    }
    if (lineLeftError > lineLeftTolerance) return reject(Reason::lineStartDoesNotMatchPhysicalProfile);

    const auto column = GoogleDocsChromeParagraphColumnProofReader::read(
        candidate.element, hiddenInlineWidth, line->paragraphCaretUTF16Location, line->currentLineUTF16Length,
        line->currentLineWidth, reader);
    if (const auto* rejected = column.as<GoogleDocsChromeParagraphColumnProofRead::Rejected>()) {
        seen.paragraphColumnProofRejection = rejected->rejection;
        return reject(Reason::paragraphColumnProofRejected);
    }
    const auto& columnProof = column.as<GoogleDocsChromeParagraphColumnProofRead::Proven>()->proof;
    const double columnRightEdge = standardLineLeft + columnProof.paragraphColumnWidth - columnRightInset;
    if (standardLineLeft < pageFrame->minX() - columnPageTolerance ||
        columnRightEdge > pageFrame->maxX() + columnPageTolerance) {
        return reject(Reason::textColumnOutsidePage);
    }
    if (line->currentLineWidth > hiddenInlineWidth + lineWidthTolerance) {
        return reject(Reason::currentLineExceedsInlineWidth);
    }
    return extraction(candidate.composeFrame, caretRect, std::max(0.0, columnRightEdge - caretRect.maxX()),
                      style.fontName, *visualFontSize, std::string(source), GoogleDocsPlacementFontSizeSource::toolbarStyle);
}

std::optional<std::string> GoogleDocsChromePlacementExtractor::caretRectRejectionReason(const SuggestionRect& caretRect,
                                                                                        const SuggestionRect& composeFrame) {
    return GoogleDocsNativePlacementExtractor::caretRectRejectionReason(caretRect, composeFrame);
}

}  // namespace corvaline
