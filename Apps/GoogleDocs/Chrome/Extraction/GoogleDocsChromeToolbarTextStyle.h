#pragma once

// The text style at the caret of a Docs document in Chrome, as the Docs toolbar shows it, and
// what one toolbar read gave.

#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// In the order the read checks them.
enum class GoogleDocsChromeToolbarTextStyleRejectionReason {
    missingFontFamilyControl,
    missingFontSizeControl,
    missingDocsZoomControl,
    missingBoldControl,
    missingItalicControl,
    missingUnderlineControl,
    missingSelectedFontFamily,
    unreadableFontSize,
    unreadableDocsZoom,
    fontUnavailableToAppKit,
    invalidToolbarNumericValue,
    unreadableInlineStyle,
};

std::string_view name(GoogleDocsChromeToolbarTextStyleRejectionReason reason);
extern const std::array<GoogleDocsChromeToolbarTextStyleRejectionReason, 12> allGoogleDocsChromeToolbarTextStyleRejectionReasons;
template <> struct RawValueCases<GoogleDocsChromeToolbarTextStyleRejectionReason> {
    static constexpr const auto& all = allGoogleDocsChromeToolbarTextStyleRejectionReasons;
};

struct GoogleDocsChromeToolbarTextStyle {
    std::string fontName;  // the selected family as shown, trimmed
    double documentPointSize = 0;
    double docsZoomScale = 1;  // the zoom percent over 100
    bool isBold = false;
    bool isItalic = false;
    bool isUnderlined = false;

    static constexpr double pointsPerDocumentPoint = 1.3333333333333333;
    static constexpr double caretLineHeightTolerance = 0.25;

    // The on-screen size, when the caret measured on screen is one point taller than that
    // size's default line height (within a quarter point); otherwise nothing.
    std::optional<double> visualFontSize(double caretLineHeight) const;

    // The font name compares as text.
    bool operator==(const GoogleDocsChromeToolbarTextStyle& other) const;
};

// Partial values travel with a rejection for diagnostics; the button states only when all three
// were read.
struct GoogleDocsChromeToolbarTextStyleRead {
    std::optional<GoogleDocsChromeToolbarTextStyle> style;
    std::optional<GoogleDocsChromeToolbarTextStyleRejectionReason> rejectionReason;
    std::optional<std::string> fontName;
    std::optional<double> documentPointSize;
    std::optional<double> docsZoomPercent;  // as read, not divided
    std::optional<bool> isBold;
    std::optional<bool> isItalic;
    std::optional<bool> isUnderlined;
    bool operator==(const GoogleDocsChromeToolbarTextStyleRead&) const = default;
};

}  // namespace corvaline
