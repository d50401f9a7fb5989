#include "SurfaceAdapters/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementExtractor.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/Typesetter.h"

#include <array>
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

}  // namespace corvaline
