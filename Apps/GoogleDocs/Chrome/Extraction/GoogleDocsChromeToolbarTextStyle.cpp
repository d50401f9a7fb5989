#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeToolbarTextStyle.h"

#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsTextMetrics.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"

#include <cmath>

namespace corvaline {

using Reason = GoogleDocsChromeToolbarTextStyleRejectionReason;

const std::array<Reason, 12> allGoogleDocsChromeToolbarTextStyleRejectionReasons{
    Reason::missingFontFamilyControl,
    Reason::missingFontSizeControl,
    Reason::missingDocsZoomControl,
    Reason::missingBoldControl,
    Reason::missingItalicControl,
    Reason::missingUnderlineControl,
    Reason::missingSelectedFontFamily,
    Reason::unreadableFontSize,
    Reason::unreadableDocsZoom,
    Reason::fontUnavailableToAppKit,
    Reason::invalidToolbarNumericValue,
    Reason::unreadableInlineStyle,
};

std::string_view name(Reason reason) {
    switch (reason) {
        case Reason::missingFontFamilyControl: return "missingFontFamilyControl";
        case Reason::missingFontSizeControl: return "missingFontSizeControl";
        case Reason::missingDocsZoomControl: return "missingDocsZoomControl";
        case Reason::missingBoldControl: return "missingBoldControl";
        case Reason::missingItalicControl: return "missingItalicControl";
        case Reason::missingUnderlineControl: return "missingUnderlineControl";
        case Reason::missingSelectedFontFamily: return "missingSelectedFontFamily";
        case Reason::unreadableFontSize: return "unreadableFontSize";
        case Reason::unreadableDocsZoom: return "unreadableDocsZoom";
        case Reason::fontUnavailableToAppKit: return "fontUnavailableToAppKit";
        case Reason::invalidToolbarNumericValue: return "invalidToolbarNumericValue";
        case Reason::unreadableInlineStyle: return "unreadableInlineStyle";
    }
    return "missingFontFamilyControl";
}

std::optional<double> GoogleDocsChromeToolbarTextStyle::visualFontSize(double caretLineHeight) const {
    const double size = documentPointSize * pointsPerDocumentPoint * docsZoomScale;
    if (!GoogleDocsTextMetrics::isPositiveFinite(size) || !GoogleDocsTextMetrics::isPositiveFinite(caretLineHeight)) {
        return std::nullopt;
    }
    // The toolbar's own font, no substitute.
    const auto font = desktop::Font::named(fontName, size);
    if (!font) return std::nullopt;
    const double defaultLineHeight = font->defaultLineHeight();
    if (!GoogleDocsTextMetrics::isPositiveFinite(defaultLineHeight)) return std::nullopt;
    if (std::abs(caretLineHeight - (defaultLineHeight + 1)) > caretLineHeightTolerance) return std::nullopt;
    return size;
}

bool GoogleDocsChromeToolbarTextStyle::operator==(const GoogleDocsChromeToolbarTextStyle& other) const {
    return text::canonicallyEquivalent(fontName, other.fontName) && documentPointSize == other.documentPointSize &&
           docsZoomScale == other.docsZoomScale && isBold == other.isBold && isItalic == other.isItalic &&
           isUnderlined == other.isUnderlined;
}

}  // namespace corvaline
